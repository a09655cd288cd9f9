#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace flyvane::test
{
// A play head whose answers a test sets: a tempo or none, playing or stopped, or no position at all.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm = 120.0;
    bool isPlaying = true;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying(isPlaying);

        if (bpm.has_value())
            info.setBpm(*bpm);

        return info;
    }
};
} // namespace flyvane::test

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace flyvane::test
{
// A play head whose answers a test sets: a tempo or none, playing or stopped, a song position in
// quarter notes and in samples, a loop, the time signature and the last bar line, or no position
// at all. What is left unset is left out of the answer, as hosts that do not know it leave it out.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm = 120.0;
    bool isPlaying = true;
    bool hasPosition = true;
    std::optional<double> ppqPosition;
    std::optional<int64_t> timeInSamples;
    bool isLooping = false;
    std::optional<LoopPoints> loopPoints;
    std::optional<TimeSignature> timeSignature;
    std::optional<double> lastBarPpq;
    std::optional<int64_t> barCount;

    juce::Optional<PositionInfo> getPosition() const override;
};
} // namespace flyvane::test

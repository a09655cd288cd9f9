#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane::render
{
// The transport of a host that plays from the start at a fixed tempo in 4/4.
// The renderer moves it to each block's first sample before calling processBlock.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead(double sampleRate, double tempo);

    void setPosition(juce::int64 samplePosition);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double tempo;
    juce::int64 position = 0;
};
} // namespace flyvane::render

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane::render
{
// The transport of a host that plays at a fixed tempo in 4/4, from the song position startBeats
// (in quarter notes) at the first sample. The renderer moves it to each block's first sample
// before calling processBlock.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead(double sampleRate, double tempo, double startBeats = 0.0);

    void setPosition(juce::int64 samplePosition);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double tempo;
    double startBeats;
    juce::int64 position = 0;
};
} // namespace flyvane::render

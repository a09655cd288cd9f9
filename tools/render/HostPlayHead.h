#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane::render
{
// The transport of a host that plays at a fixed tempo and meter, with bars from quarter note 0,
// from the song position startBeats (in quarter notes) at the first sample. The renderer moves it
// to each block's first sample before calling processBlock.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead(double sampleRate, double tempo, double startBeats = 0.0, TimeSignature meter = {});

    void setPosition(juce::int64 samplePosition);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double tempo;
    double startBeats;
    TimeSignature meter;
    juce::int64 position = 0;
};
} // namespace flyvane::render

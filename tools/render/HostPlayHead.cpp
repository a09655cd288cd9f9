#include "HostPlayHead.h"

#include <cmath>

namespace flyvane::render
{
HostPlayHead::HostPlayHead(double rate, double bpm, double beatsAtStart)
    : sampleRate(rate), tempo(bpm), startBeats(beatsAtStart)
{
}

void HostPlayHead::setPosition(juce::int64 samplePosition)
{
    position = samplePosition;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    const auto frame = static_cast<double>(position) + std::round(startBeats * 60.0 / tempo * sampleRate);
    const auto seconds = frame / sampleRate;
    const auto beats = startBeats + static_cast<double>(position) / sampleRate * tempo / 60.0;
    constexpr double beatsPerBar = 4.0;

    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(tempo);
    info.setTimeSignature(TimeSignature { 4, 4 });
    info.setTimeInSamples(static_cast<juce::int64>(frame));
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(beats);
    info.setPpqPositionOfLastBarStart(std::floor(beats / beatsPerBar) * beatsPerBar);
    info.setBarCount(static_cast<juce::int64>(beats / beatsPerBar));
    return info;
}
} // namespace flyvane::render

#include "HostPlayHead.h"

#include <cmath>

namespace flyvane::render
{
HostPlayHead::HostPlayHead(double rate, double bpm) : sampleRate(rate), tempo(bpm) {}

void HostPlayHead::setPosition(juce::int64 samplePosition)
{
    position = samplePosition;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    const auto seconds = static_cast<double>(position) / sampleRate;
    const auto beats = seconds * tempo / 60.0;
    constexpr double beatsPerBar = 4.0;

    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(tempo);
    info.setTimeSignature(TimeSignature { 4, 4 });
    info.setTimeInSamples(position);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(beats);
    info.setPpqPositionOfLastBarStart(std::floor(beats / beatsPerBar) * beatsPerBar);
    info.setBarCount(static_cast<juce::int64>(beats / beatsPerBar));
    return info;
}
} // namespace flyvane::render

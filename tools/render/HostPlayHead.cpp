/*
 * Reports a transport that always plays at a fixed tempo and meter. setPosition stores the sample
 * offset from the first sample, and getPosition derives the samples, seconds, quarter notes and
 * bar from it on each call.
 */
#include "HostPlayHead.h"

#include <cmath>

namespace flyvane::render
{
HostPlayHead::HostPlayHead(double rate, double bpm, double beatsAtStart, TimeSignature timeSignature)
    : sampleRate(rate), tempo(bpm), startBeats(beatsAtStart), meter(timeSignature)
{
}

void HostPlayHead::setPosition(juce::int64 samplePosition)
{
    position = samplePosition;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    // Time in samples counts from song position 0. With startBeats 2 at 120 bpm and 48 kHz, the
    // offset is 2 * 60 / 120 * 48000 = 48000 frames.
    const auto frame = static_cast<double>(position) + std::round(startBeats * 60.0 / tempo * sampleRate);
    const auto seconds = frame / sampleRate;
    const auto beats = startBeats + static_cast<double>(position) / sampleRate * tempo / 60.0;
    // Bar length is measured in quarter notes, so 6/8 gives 4 * 6 / 8 = 3.
    const auto beatsPerBar = 4.0 * meter.numerator / meter.denominator;
    // floor keeps positions before 0 in negative bars. Beat -1 in 4/4 falls in bar -1, which
    // starts at -4.
    const auto bar = std::floor(beats / beatsPerBar);

    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(tempo);
    info.setTimeSignature(meter);
    info.setTimeInSamples(static_cast<juce::int64>(frame));
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(beats);
    info.setPpqPositionOfLastBarStart(bar * beatsPerBar);
    info.setBarCount(static_cast<juce::int64>(bar));
    return info;
}
} // namespace flyvane::render

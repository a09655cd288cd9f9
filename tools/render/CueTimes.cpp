/*
 * Turns the --cue times, and the note-on times of the --midi file when one is given, into sample
 * frames at the render's rate. noteOnSeconds reads the file, converts its ticks to seconds through
 * its tempo map and appends every track's note-ons to the seconds copied from the options.
 * cueFrames then drops negative or non-finite times, rounds each one to the nearest frame, sorts
 * the frames and removes repeats.
 */
#include "CueTimes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace flyvane::render
{
namespace
{
juce::Result noteOnSeconds(const juce::File& file, std::vector<double>& seconds)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;

    if (!stream.openedOk())
        return juce::Result::fail("cannot read the --midi file: " + file.getFullPathName());

    // A time format of 0 is refused together with an unreadable file, because ticks cannot be
    // converted to seconds without one.
    if (!midi.readFrom(stream) || midi.getTimeFormat() == 0)
        return juce::Result::fail("not a standard MIDI file: " + file.getFullPathName());

    // Ticks become seconds through the tempo changes the file holds.
    midi.convertTimestampTicksToSeconds();

    // Note-ons from all tracks go into one list, in whatever order they come; cueFrames sorts them
    // afterwards.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack(t))
            if (event->message.isNoteOn())
                seconds.push_back(event->message.getTimeStamp());

    return juce::Result::ok();
}
} // namespace

juce::Result cueFrames(const Options& options, double sampleRate, std::vector<juce::int64>& frames)
{
    // The cue times are copied so that adding the MIDI times leaves the options unchanged.
    auto seconds = options.cueSeconds;

    if (options.midi != juce::File())
        if (auto result = noteOnSeconds(options.midi, seconds); result.failed())
            return result;

    frames.clear();

    for (const auto s : seconds)
        if (std::isfinite(s) && s >= 0.0)
            frames.push_back(static_cast<juce::int64>(std::llround(s * sampleRate)));

    std::sort(frames.begin(), frames.end());
    // Repeats are only adjacent once the frames are sorted. Cues at 0 s and 0.00001 s both round
    // to frame 0 at 48 kHz, so they count once.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return juce::Result::ok();
}
} // namespace flyvane::render

#pragma once

#include "passes/OnsetDetector.h"
#include "passes/PassClock.h"

#include <array>
#include <atomic>

namespace flyvane
{
// The frames of a run at which cues arrive, in order; at most the number a run takes, later ones
// are dropped.
struct CueFrames
{
    std::array<int, PassClock::maxCues> frames {};
    int count = 0;

    void add(int frame);

    // The cues at frames first to first + length - 1, counted from first.
    CueFrames within(int first, int length) const;

    // Two ordered lists as one ordered list; of frames that tie, a's come first.
    static CueFrames merged(const CueFrames& a, const CueFrames& b);
};

// What starts a pass: a press of Fly, a MIDI note-on, an onset in the audio. A press of Fly is a
// cue at the next block's start in every mode; note-ons and onsets cue passes only in "Cue".
class CueSources
{
public:
    void prepare(double sampleRate);

    // One press of Fly, from any thread: one cue, even when released before the next block.
    void pressFly();

    // The block's cues from Fly and from the note-ons (frames in the block, in order; those past
    // its end are taken at its last frame).
    CueFrames ofBlock(StartMode mode, const int* noteOns, int numNoteOns, int numFrames);

    // The onsets in a run of audio when "trigger" is at Audio (otherwise the detector forgets what
    // it heard), heard scaled by gain. An onset holds the next off for holdFrames frames.
    CueFrames listen(bool audioTrigger, const float* const* channels, int numChannels, int numFrames, float thresholdDb,
                     int holdFrames, float gain);

private:
    OnsetDetector onsets;
    std::atomic<unsigned> flyPresses { 0 };
    unsigned flyPressesHeard = 0;
};
} // namespace flyvane

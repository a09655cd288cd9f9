/*
 * Collects the frames at which a block starts something: a press of the fly button, note-ons in
 * cue mode, or onsets heard in the audio. Each list lives in a fixed array, and frames beyond its
 * capacity are dropped.
 */
#include "passes/CueSources.h"

#include <algorithm>

namespace flyvane
{
void CueFrames::add(int frame)
{
    // When the array is full, further frames are dropped silently.
    if (count < static_cast<int>(frames.size()))
        frames[static_cast<std::size_t>(count++)] = frame;
}

// Keeps the frames that fall in [first, first + length), shifted to the run's start. For example,
// frames {10, 300, 520} within(256, 256) give {44}.
CueFrames CueFrames::within(int first, int length) const
{
    CueFrames run;

    for (int c = 0; c < count; ++c)
        if (const auto frame = frames[static_cast<std::size_t>(c)]; frame >= first && frame - first < length)
            run.add(frame - first);

    return run;
}

CueFrames CueFrames::merged(const CueFrames& a, const CueFrames& b)
{
    CueFrames both;
    // The result is capped at capacity. When both inputs are ascending, the merge keeps the output
    // ascending, taking a's frame first on a tie.
    const auto total = std::min(a.count + b.count, static_cast<int>(both.frames.size()));
    std::size_t i = 0, j = 0;
    const auto numA = static_cast<std::size_t>(a.count), numB = static_cast<std::size_t>(b.count);

    for (auto k = 0; k < total; ++k)
        both.add(j >= numB || (i < numA && a.frames[i] <= b.frames[j]) ? a.frames[i++] : b.frames[j++]);

    return both;
}

void CueSources::prepare(double sampleRate)
{
    onsets.prepare(sampleRate);
}

void CueSources::pressFly()
{
    flyPresses.fetch_add(1, std::memory_order_relaxed);
}

CueFrames CueSources::ofBlock(StartMode mode, const int* noteOns, int numNoteOns, int numFrames)
{
    CueFrames cues;

    // Presses arrive from another thread as a counter. Several presses between two blocks still
    // give a single cue at frame 0.
    if (const auto presses = flyPresses.load(std::memory_order_relaxed); presses != flyPressesHeard)
    {
        flyPressesHeard = presses;
        cues.add(0);
    }

    if (mode == StartMode::cue && numFrames > 0)
        for (int n = 0; n < numNoteOns; ++n)
            cues.add(std::clamp(noteOns[n], 0, numFrames - 1));

    return cues;
}

CueFrames CueSources::listen(bool audioTrigger, const float* const* channels, int numChannels, int numFrames,
                             float thresholdDb, int holdFrames, float gain)
{
    CueFrames heard;

    if (!audioTrigger)
    {
        // Resetting the detector when audio triggering is off keeps old state from firing once it
        // is switched back on.
        onsets.reset();
        return heard;
    }

    // The detector writes at most the array's capacity and returns how many frames it wrote.
    heard.count = onsets.detect(channels, numChannels, numFrames, thresholdDb, holdFrames, heard.frames.data(),
                                static_cast<int>(heard.frames.size()), gain);
    return heard;
}
} // namespace flyvane

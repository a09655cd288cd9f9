#pragma once

#include "hrtf/HrtfSetHolder.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace flyvane
{
// The head-related filters binaural output plays through: the user's own set when one is loaded,
// else the built-in one, made for the session's rate and handed to the audio thread through the
// holder. Sets are shared by every instance in the process (one per file and rate). A user's file
// is read on the process's one loader thread, in flyvane-sofa-reader; a file that cannot be used
// leaves the built-in set playing, and the status says why.
//
// The lock below the loader guards only what it knows (the file, the status, the rate, what plays)
// and is held to read or swap them, never while a file is read or a set is made: a status poll, a
// state save or a restore never waits on either. A set is made for what is chosen when making
// starts and swapped in only if that is still the choice (the file and the rate, both under the
// lock); otherwise the new choice is made.
class HrtfLoader
{
public:
    explicit HrtfLoader(HrtfSetHolder& setsForAudio);
    // Returns at once: a file still being read is given up (its reader killed and collected), and
    // a set still being made is dropped when made.
    ~HrtfLoader();

    // The set at this rate, made now when the rate changed. On the thread that prepares.
    void prepare(double rate);

    // The taps of the set installed last; 0 for none.
    int taps() const;

    // An empty path goes back to the built-in set. A later call wins over one still loading.
    void load(const juce::String& path);
    juce::String file() const;
    juce::String status() const;

    // Until the set last asked for plays at the session's rate (or could not be read, and the
    // built-in one plays): false when the time ran out first. For offline rendering.
    bool waitUntilSettled(std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::shared_ptr<State> state;
};
} // namespace flyvane

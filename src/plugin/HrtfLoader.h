#pragma once

#include "UserHrtf.h"
#include "hrtf/HrtfSetHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace flyvane
{
// The head-related filters binaural output plays through: the user's own set when one is loaded,
// else the built-in one, made for the session's rate and handed to the audio thread through the
// holder. A user's file is read on a thread of its own; a file that cannot be used leaves the
// built-in set playing, and the status says why.
class HrtfLoader
{
public:
    explicit HrtfLoader(HrtfSetHolder& setsForAudio);
    // A file still being read is given up at once: its reader is killed and collected.
    ~HrtfLoader();

    // The set at this rate, made now when the rate changed. On the thread that prepares.
    void prepare(double rate);

    // The taps of the set installed last; 0 for none.
    int taps() const;

    // An empty path goes back to the built-in set. A later call wins over one still loading.
    void load(const juce::String& path);
    juce::String file() const;
    juce::String status() const;

private:
    static std::unique_ptr<HrtfSet> builtInAt(double rate);
    void installAt(double rate);

    HrtfSetHolder& holder;
    juce::CriticalSection installing;
    double rate = 0.0; // of the set installed last
    int setTaps = 0;
    std::atomic<double> sessionRate { 44100.0 };
    juce::String path, message;
    std::shared_ptr<const UserHrtf> userSet;
    std::atomic<int> loads { 0 };
    // Stops the read of the file asked for last.
    std::shared_ptr<Cancellation> reading;

    // Reads users' files; gone before anything its jobs touch.
    juce::ThreadPool reader { 1 };
};
} // namespace flyvane

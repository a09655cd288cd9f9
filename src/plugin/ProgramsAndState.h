#pragma once

#include "CurrentPreset.h"
#include "DeferredCall.h"
#include "HrtfLoader.h"
#include "ParameterAnnouncer.h"
#include "StaleEdits.h"
#include "StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace flyvane
{
// The host's programs (the factory presets), users' presets, and the state a host saves with its
// project. Program choices and installs of states and presets take turns, whichever threads they
// come on, so that the later always wins; never on the audio thread.
class ProgramsAndState
{
public:
    ProgramsAndState(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                     HrtfLoader& headFilters, ParameterAnnouncer& announcer);

    // The factory presets are the host's programs. A host's choice is loaded on the message thread
    // a moment later: JUCE's VST3 wrapper calls setCurrentProgram from inside the host's change of
    // its program parameter, and drops parameter changes made there.
    static int numPrograms();
    int currentProgram() const;
    void chooseProgram(int index);
    static juce::String programName(int index);

    // Sets every parameter to a factory preset's value through its parameter object, now, and tells
    // the host that the program changed; a program the host chose before is dropped. On the
    // message thread.
    void loadFactoryPreset(int index);

    // Installs a user preset that PresetStore read, as a saved state is installed, under its name.
    void loadUserPreset(const juce::String& name, SavedState state);

    // The parameter tree as a preset file keeps it: "fly" off, no preset name.
    juce::ValueTree presetState();

    void save(juce::MemoryBlock& destData);
    void restore(SavedState state);

    // The preset the settings came from; the saved state records its name.
    CurrentPreset currentPreset;

private:
    void installState(SavedState& state);
    void loadPendingProgram();
    void applyFactoryPreset(int index);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    HrtfLoader& hrtf;
    ParameterAnnouncer& announcer;

    // The factory preset hosts see chosen, and the one waiting to be loaded (-1 for none).
    std::atomic<int> current { 0 };
    std::atomic<int> pending { -1 };

    juce::CriticalSection installOrder;

    // A program's values, sent to the host as edits, must not undo a state installed after them.
    StaleEdits staleEdits { processor };

    // Last, so that a load still pending is dropped before anything it touches goes.
    DeferredCall programLoader { [this] { loadPendingProgram(); } };
};
} // namespace flyvane

#pragma once

#include "PresetValues.h"

#include <optional>

namespace flyvane
{
// The preset the settings last came from: its name, for the editor and the saved state, and the
// values it set, against which the editor tells whether the settings have moved since. Loading
// presets and restoring states write it and the editor reads it, on whichever threads the host
// uses for those; never the audio thread.
class CurrentPreset
{
public:
    struct Snapshot
    {
        juce::String name;                     // empty when the settings come from no preset
        std::optional<ParameterValues> values; // empty while not known
    };

    Snapshot get() const;
    void set(const juce::String& name, std::optional<ParameterValues> values);

    // Gives the named preset its values, when it is still the current one and has none yet.
    void fillIn(const juce::String& name, const ParameterValues& values);

private:
    mutable juce::CriticalSection lock;
    Snapshot current;
};
} // namespace flyvane

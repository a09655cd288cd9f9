#pragma once

#include "StateReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace flyvane
{
// The user's own presets: one file per preset, NAME.flyvane, in one folder. A file is readable XML
// holding the name, a format version and every parameter, and is read by the saved-state reader
// with its rules. Names are file names, and nothing is ever written outside the folder: a file is
// written under a temporary name in the folder and renamed over its place, so that a crash never
// leaves half a preset.
//
// Everything here is file I/O: call it from the message thread or a tool, never the audio thread.
class PresetStore
{
public:
    static constexpr int maxNameLength = 64;
    static constexpr juce::int64 maxFileSize = 64 * 1024;
    static constexpr int formatVersion = 1;
    static constexpr const char* fileExtension = ".flyvane";

    // $XDG_DATA_HOME/Flyvane/Presets, by default ~/.local/share/Flyvane/Presets.
    static juce::File defaultFolder();

    // The folder is created when a preset is first saved.
    explicit PresetStore(juce::File folderToUse = defaultFolder());

    const juce::File& getFolder() const;

    // Ok, or why a preset cannot have this name, in a sentence for the user. A factory preset's name
    // is taken.
    static juce::Result checkName(const juce::String& name);

    struct Entry
    {
        juce::String name;
        juce::String problem; // why it cannot be loaded; empty when it can
    };

    // The presets in the folder in the order of their names. Files that no preset's name could
    // have given are left out.
    std::vector<Entry> list() const;

    bool exists(const juce::String& name) const;

    struct Loaded
    {
        std::optional<SavedState> state;
        juce::String problem; // a sentence for the user when there is no state
    };

    Loaded load(const juce::String& name) const;

    // Writes the parameter tree (as a saved state holds it) as the named preset. An existing preset
    // of that name is only replaced when asked to.
    juce::Result save(const juce::String& name, const juce::ValueTree& state, bool replace) const;

    juce::Result remove(const juce::String& name) const;

    // Gives a preset another name, inside its file too.
    juce::Result rename(const juce::String& from, const juce::String& to, bool replace) const;

    // What a preset file holds.
    static juce::String fileText(const juce::String& name, const juce::ValueTree& state);

private:
    juce::File fileFor(const juce::String& name) const;
    Loaded read(const juce::File& file, const juce::String& name) const;
    juce::Result makeFolder() const;
    juce::Result writeAtomically(const juce::File& target, const std::string& bytes) const;

    juce::File folder;
};
} // namespace flyvane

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
// leaves half a preset. Files are opened as safeFile opens them: a pipe, a link or a huge file of a
// preset's name is reported unreadable, never waited on or followed.
//
// Names compare ignoring case, everywhere: a name finds the file of exactly that name first, else
// one whose name differs only in case. A factory preset's name is taken in any case, so no new
// preset can have one; a file saved under such a name before keeps its name and is found by it
// exactly, but a factory preset's exact name always means the factory preset.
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
    // is taken, in any case.
    static juce::Result checkName(const juce::String& name);

    // Whether two names are one preset's.
    static bool sameName(const juce::String& a, const juce::String& b);

    // The preset a name means: the factory preset or the user's preset of exactly that name, else
    // the factory preset or the user's preset whose name differs only in case. Neither is found when
    // factory is -1 and user is empty.
    struct Found
    {
        int factory = -1;
        juce::String user; // the name as the preset has it
    };

    Found find(const juce::String& name) const;

    struct Entry
    {
        juce::String name;
        juce::String problem; // why it cannot be loaded; empty when it can
    };

    // The presets in the folder in the order of their names. Files that no preset's name could
    // have given, and folders, are left out.
    std::vector<Entry> list() const;

    // Whether one of the user's presets answers to this name, in any case.
    bool exists(const juce::String& name) const;

    struct Loaded
    {
        std::optional<SavedState> state;
        juce::String problem; // a sentence for the user when there is no state
        juce::String name;    // the name as the preset has it, when one was found
    };

    Loaded load(const juce::String& name) const;

    // Writes the parameter tree (as a saved state holds it) as the named preset. An existing preset
    // of that name, in any case, is only replaced when asked to; then its file goes, and the preset
    // takes the name as given. Without replacing, of saves racing for one name one alone succeeds.
    juce::Result save(const juce::String& name, const juce::ValueTree& state, bool replace) const;

    juce::Result remove(const juce::String& name) const;

    // Gives a preset another name, inside its file too. A name differing only in case is the same
    // preset's, and replaces nothing else.
    juce::Result rename(const juce::String& from, const juce::String& to, bool replace) const;

    // What a preset file holds.
    static juce::String fileText(const juce::String& name, const juce::ValueTree& state);

private:
    struct StoredFile
    {
        juce::String name;
        bool isFolder;
    };

    static juce::Result checkFileName(const juce::String& name);
    static bool isStoredName(const juce::String& name);
    std::vector<StoredFile> storedFiles() const;
    juce::String storedName(const juce::String& name) const;
    juce::String storedNameIgnoringCase(const juce::String& name) const;

    juce::File fileFor(const juce::String& name) const;
    Loaded read(const juce::File& file, const juce::String& name) const;
    juce::Result makeFolder() const;
    juce::Result write(const juce::String& name, const juce::ValueTree& state, bool replace) const;
    juce::Result writeAtomically(const juce::File& target, const std::string& bytes, bool replace) const;
    juce::Result removeReplaced(const juce::String& oldName, const juce::String& newName) const;

    juce::File folder;
};
} // namespace flyvane

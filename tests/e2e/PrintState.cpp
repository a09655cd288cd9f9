// Prints the parameter values a Standalone settings file holds, one "id value" line each, and the
// name of the preset the settings came from ("preset NAME"), so that the end-to-end tests can check
// what the user's actions did. Given a user preset file (NAME.flyvane), prints what it sets. Exits
// with 1 when the file is neither or holds no plug-in state.
#include "Parameters.h"
#include "PluginProcessor.h"
#include "PresetStore.h"

#include <iostream>

namespace
{
// The plug-in state a Standalone settings file holds; empty, with the reason printed, when none.
juce::MemoryBlock stateIn(const juce::File& file)
{
    const auto settings = juce::parseXML(file);
    juce::MemoryBlock state;

    if (settings == nullptr)
    {
        std::cerr << "not a settings file: " << file.getFullPathName() << "\n";
        return state;
    }

    // The Standalone wrapper keeps the plug-in state base64-encoded under "filterState".
    for (const auto* value : settings->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "filterState")
            state.fromBase64Encoding(value->getStringAttribute("val"));

    if (state.isEmpty())
        std::cerr << "no plug-in state in " << file.getFullPathName() << "\n";

    return state;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <Flyvane.settings | NAME.flyvane>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    FlyvaneAudioProcessor processor;

    if (file.hasFileExtension("flyvane"))
    {
        const flyvane::PresetStore store(file.getParentDirectory());
        auto loaded = store.load(file.getFileNameWithoutExtension());

        if (!loaded.state)
        {
            std::cerr << loaded.problem << "\n";
            return 1;
        }

        processor.loadUserPreset(file.getFileNameWithoutExtension(), std::move(*loaded.state));
    }
    else if (auto state = stateIn(file); !state.isEmpty())
    {
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    else
    {
        return 1;
    }

    for (const auto& id : flyvane::parameterIDs())
        std::cout << id << " " << processor.apvts.getRawParameterValue(id)->load() << "\n";

    std::cout << "preset " << processor.programs.currentPreset.get().name << "\n";
    return 0;
}

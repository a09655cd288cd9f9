// Prints the parameter values a Standalone settings file holds, one "id value" line each, so that
// the end-to-end test can check what the user's actions did. Exits with 1 when the file is not a
// settings file or holds no plug-in state.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <Flyvane.settings>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto settings = juce::parseXML(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    if (settings == nullptr)
    {
        std::cerr << "not a settings file: " << argv[1] << "\n";
        return 1;
    }

    // The Standalone wrapper keeps the plug-in state base64-encoded under "filterState".
    juce::MemoryBlock state;
    for (const auto* value : settings->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "filterState")
            state.fromBase64Encoding(value->getStringAttribute("val"));

    if (state.isEmpty())
    {
        std::cerr << "no plug-in state in " << argv[1] << "\n";
        return 1;
    }

    FlyvaneAudioProcessor processor;
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    for (const auto& id : flyvane::parameterIDs())
        std::cout << id << " " << processor.apvts.getRawParameterValue(id)->load() << "\n";
    return 0;
}

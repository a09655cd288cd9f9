// Loads a Flyvane VST3 bundle the way a DAW does and prints what the host sees.

#include "PluginHost.h"

#include <iostream>

namespace
{
int probe(const juce::File& bundle)
{
    juce::String error;
    auto loaded = flyvane::host::loadVst3(bundle, 48000.0, 512, error);

    // A failed load comes back as a null instance with the reason in error, which is printed with
    // exit code 1.
    if (loaded.instance == nullptr)
    {
        std::cerr << "flyvane-probe: " << error << "\n";
        return 1;
    }

    const auto& d = loaded.description;
    std::cout << d.name << " by " << d.manufacturerName << ", version " << d.version << " (" << d.pluginFormatName
              << ", " << (d.isInstrument ? "instrument" : "effect") << ", " << d.category << ")\n";

    std::cout << "Parameters:\n";
    const auto& params = loaded.instance->getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        const auto* p = params[i];
        // Each parameter is shown by index, with its name cut to 64 characters and its default
        // value as the plug-in itself formats it, padded into columns.
        std::cout << "  " << juce::String(i).paddedLeft(' ', 2) << "  " << p->getName(64).paddedRight(' ', 12) << " = "
                  << p->getText(p->getDefaultValue(), 64) << "\n";
    }

    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: flyvane-probe PATH/TO/Flyvane.vst3\n";
        return 2;
    }

    // Sets up JUCE's message manager and GUI support for the rest of main, which a plug-in
    // instance expects.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    if (!bundle.exists())
    {
        std::cerr << "flyvane-probe: no such bundle: " << bundle.getFullPathName() << "\n";
        return 1;
    }

    return probe(bundle);
}

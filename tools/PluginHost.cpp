/*
 * Asks JUCE's VST3 format for the plug-in classes in a bundle and instantiates the first one at
 * the given sample rate and block size.
 */
#include "PluginHost.h"

namespace flyvane::host
{
LoadedPlugin loadVst3(const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in class found in " + bundle.getFullPathName();
        return {};
    }

    LoadedPlugin loaded;
    loaded.description = *types.getFirst();
    // When creation fails the instance stays null and the reason is left in error.
    loaded.instance = format.createInstanceFromDescription(loaded.description, sampleRate, blockSize, error);
    return loaded;
}
} // namespace flyvane::host

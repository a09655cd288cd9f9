#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace flyvane::host
{
// Finds the one plug-in class in a VST3 bundle and instantiates it, as a DAW would.
// Returns nullptr with a reason in error when the bundle cannot be loaded.
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

LoadedPlugin loadVst3(const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

#ifdef FLYVANE_BUILT_VST3
// The bundle this build tree made; host tests get its path compiled in.
inline juce::File builtVst3Bundle()
{
    return juce::File(FLYVANE_BUILT_VST3);
}
#endif
} // namespace flyvane::host

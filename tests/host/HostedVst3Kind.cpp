// The Flyvane.vst3 bundle this build made, loaded through JUCE's VST3 hosting as a DAW loads it.

#include "HostValueChecks.h"
#include "PluginHost.h"
#include "PluginKind.h"

namespace flyvane::test
{
namespace
{
class HostedVst3 final : public PluginKind
{
public:
    std::unique_ptr<juce::AudioProcessor> create(double sampleRate, int blockSize, juce::String& error) const override
    {
        const auto* found = description();

        if (found == nullptr)
        {
            error = "no plug-in in " + flyvane::host::builtVst3Bundle().getFullPathName();
            return nullptr;
        }

        juce::VST3PluginFormat format;
        return format.createInstanceFromDescription(*found, sampleRate, blockSize, error);
    }

    // A VST3 plug-in receives parameter changes inside its next process call, here an empty one.
    void apply(juce::AudioProcessor& plugin, const HostSettings& settings, double sampleRate,
               int blockSize) const override
    {
        for (const auto& [index, value] : settings)
            plugin.getParameters()[index]->setValueNotifyingHost(value);

        plugin.prepareToPlay(sampleRate, blockSize);
        juce::AudioBuffer<float> empty(plugin.getTotalNumOutputChannels(), 0);
        juce::MidiBuffer midi;
        plugin.processBlock(empty, midi);
        plugin.releaseResources();
    }

    long process(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) const override
    {
        plugin.processBlock(buffer, midi);
        return 0;
    }

    // As the host shows them: the plug-in's own ranges are not visible from here.
    juce::StringArray valuesOutOfRange(const juce::AudioProcessor& plugin) const override
    {
        return hostValuesOutOfRange(plugin);
    }

    bool countsAllocations() const override
    {
        return false;
    }

    bool processesWhileReleased() const override
    {
        return false;
    }

    bool takesBlocksAboveThePreparedSize() const override
    {
        return false;
    }

private:
    // The bundle is searched once per program, as a host scans once.
    static const juce::PluginDescription* description()
    {
        static const auto found = []
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile(types, flyvane::host::builtVst3Bundle().getFullPathName());
            return types.isEmpty() ? std::unique_ptr<juce::PluginDescription>()
                                   : std::make_unique<juce::PluginDescription>(*types.getFirst());
        }();

        return found.get();
    }
};
} // namespace

const PluginKind& pluginKind()
{
    static const HostedVst3 kind;
    return kind;
}
} // namespace flyvane::test

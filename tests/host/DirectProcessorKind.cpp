// The processor called directly, as a host sees it through any plug-in format: processBlock is
// held to no allocation, and it is reached while released and with blocks above the announced
// size. Also the scenarios only this kind can show.

#include "AllocationCounter.h"
#include "HostBehaviour.h"
#include "ParameterChecks.h"
#include "PluginProcessor.h"

namespace flyvane::test
{
namespace
{
class DirectProcessor final : public PluginKind
{
public:
    std::unique_ptr<juce::AudioProcessor> create(double, int, juce::String&) const override
    {
        return std::unique_ptr<juce::AudioProcessor>(createPluginFilter());
    }

    void apply(juce::AudioProcessor& plugin, const HostSettings& settings, double, int) const override
    {
        for (const auto& [index, value] : settings)
            plugin.getParameters()[index]->setValueNotifyingHost(value);
    }

    long process(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) const override
    {
        const ScopedAllocationCounting counting;
        plugin.processBlock(buffer, midi);
        return counting.count();
    }

    juce::StringArray valuesOutOfRange(const juce::AudioProcessor& plugin) const override
    {
        return parametersOutOfRange(dynamic_cast<const FlyvaneAudioProcessor&>(plugin));
    }

    bool countsAllocations() const override
    {
        return true;
    }

    bool processesWhileReleased() const override
    {
        return true;
    }

    bool takesBlocksAboveThePreparedSize() const override
    {
        return true;
    }
};

// JUCE's VST3 host never lets these calls reach the plug-in.
TEST_F(HostBehaviour, ProcessingBeforeAnyPrepareAndAfterReleaseIsSound)
{
    const auto plugin = instantiate();
    expectSound(play(*plugin, 2, 20000, varyingBlockSizes));

    plugin->prepareToPlay(44100.0, 256);
    plugin->releaseResources();
    plugin->releaseResources();
    expectSound(play(*plugin, 2, 20000, varyingBlockSizes));
}

// Hosts set parameters from the audio thread between blocks.
TEST_F(HostBehaviour, AutomationOnTheAudioThreadAllocatesNothingWithoutAnEditor)
{
    FlyvaneAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    const auto& parameters = processor.getParameters();
    long allocations = 0;

    for (auto n = 0; n < 1000; ++n)
    {
        const ScopedAllocationCounting counting;
        parameters[n % parameters.size()]->setValueNotifyingHost(static_cast<float>(n % 7) / 6.0f);
        allocations += counting.count();
    }

    EXPECT_EQ(allocations, 0);
}
} // namespace

const PluginKind& pluginKind()
{
    static const DirectProcessor kind;
    return kind;
}
} // namespace flyvane::test

/*
 * Shared plumbing for the host scenarios, routed through whichever PluginKind the program links.
 * instantiate creates an instance and attaches the fixture's transport. play fills a buffer with
 * the test signal, passes it to kind().process in views of varying size and sums the allocations
 * each call reports, then checks the whole buffer for faults. The expect helpers relax their
 * checks where the kind does not count allocations or does not process while released.
 */
#include "HostBehaviour.h"

#include "TestSignal.h"

#include <cstring>

namespace flyvane::test
{
// The list repeats every 15385 samples; its zeros send empty blocks.
const std::vector<int> varyingBlockSizes { 512, 1, 31, 0, 8192, 64, 2, 511, 1024, 333, 0, 7, 4096, 512, 100 };

::testing::AssertionResult sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "the renderings differ in size";

    // Compares bit patterns with memcmp, so 0.0 and -0.0 differ while identical NaNs match, unlike
    // with ==.
    for (auto channel = 0; channel < a.getNumChannels(); ++channel)
        for (auto i = 0; i < a.getNumSamples(); ++i)
            if (const auto x = a.getSample(channel, i), y = b.getSample(channel, i);
                std::memcmp(&x, &y, sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << channel << " sample " << i << ": " << x << " against " << y;

    return ::testing::AssertionSuccess();
}

HostBehaviour::HostBehaviour()
{
    playHead.timeInSamples = 0;
}

std::unique_ptr<juce::AudioProcessor> HostBehaviour::instantiate(double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = kind().create(sampleRate, blockSize, error);
    // EXPECT rather than ASSERT, so a failure is reported and the caller decides whether to stop
    // on a null instance.
    EXPECT_NE(plugin, nullptr) << error;

    if (plugin != nullptr)
        plugin->setPlayHead(&playHead);

    return plugin;
}

void HostBehaviour::applySettings(juce::AudioProcessor& plugin, const HostSettings& settings, double sampleRate,
                                  int blockSize)
{
    kind().apply(plugin, settings, sampleRate, blockSize);
}

HostSettings HostBehaviour::defaults(const juce::AudioProcessor& plugin)
{
    HostSettings settings;

    // Covers only the first numOwnParameters, so host-added parameters behind them are left out.
    for (auto i = 0; i < numOwnParameters; ++i)
        settings.emplace_back(i, plugin.getParameters()[i]->getDefaultValue());

    return settings;
}

Rendering HostBehaviour::play(juce::AudioProcessor& plugin, int numChannels, int numSamples,
                              const std::vector<int>& sizes, const std::function<void(int block)>& beforeBlock)
{
    Rendering rendering;
    rendering.audio.setSize(numChannels, numSamples);
    TestSignal(5).fill(rendering.audio);
    juce::MidiBuffer midi;

    // Each block is a view into one long buffer, as a host's buffers are into its stream.
    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        // Sizes cycle by block index and the last block is clipped: 1000 samples with { 512 } give
        // 512 then 488. A zero size makes an empty block without advancing start.
        const auto size = juce::jmin(sizes[static_cast<size_t>(block) % sizes.size()], numSamples - start);
        juce::AudioBuffer<float> view(rendering.audio.getArrayOfWritePointers(), numChannels, start, size);

        // Runs before every block, empty ones included, and receives the block's index.
        if (beforeBlock)
            beforeBlock(block);

        rendering.allocations += kind().process(plugin, view, midi);
        start += size;
    }

    // Faults are checked once, over the whole output, after the last block.
    rendering.faults.check(rendering.audio);
    return rendering;
}

Rendering HostBehaviour::play(juce::AudioProcessor& plugin, int numSamples, int blockSize)
{
    return play(plugin, 2, numSamples, { blockSize });
}

void HostBehaviour::expectSound(const Rendering& rendering)
{
    EXPECT_EQ(rendering.faults, OutputFaults {});

    if (kind().countsAllocations())
    {
        EXPECT_EQ(rendering.allocations, 0);
    }
}

void HostBehaviour::expectSoundWhileReleased(const Rendering& rendering)
{
    if (kind().processesWhileReleased())
    {
        expectSound(rendering);
    }
    else
    {
        EXPECT_EQ(rendering.faults.nonFinite, 0);
    }
}
} // namespace flyvane::test

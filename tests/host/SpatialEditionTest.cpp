// Flyvane Spatial as a host that never asks for a layout finds it: third-order Ambisonics out of
// a stereo input, beside Flyvane with a class of its own.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Output has (3+1)² = 16 channels; input keeps the two stereo ones.
TEST(SpatialEdition, LoadsWithThirdOrderAmbisonicsOutAndPlays)
{
    juce::String error;
    // On failure, instance is null and the assertion prints the error the loader filled in.
    auto loaded = flyvane::host::loadVst3(juce::File(FLYVANE_BUILT_SPATIAL_VST3), 48000.0, 512, error);
    ASSERT_NE(loaded.instance, nullptr) << error;
    auto& plugin = *loaded.instance;

    EXPECT_EQ(loaded.description.name, "Flyvane Spatial");
    // The plain Flyvane bundle is loaded with the same settings only to compare IDs; they must
    // differ for a host to list both.
    EXPECT_NE(loaded.description.uniqueId,
              flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), 48000.0, 512, error).description.uniqueId);
    EXPECT_EQ(plugin.getChannelLayoutOfBus(true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ(plugin.getChannelLayoutOfBus(false, 0), juce::AudioChannelSet::ambisonic(3));
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 16);

    plugin.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(16, 512);
    juce::MidiBuffer midi;
    juce::Random random(2);
    auto energy = 0.0;

    // 94 blocks of 512 samples at 48 kHz is 48128 samples, about one second.
    for (int block = 0; block < 94; ++block)
    {
        // Clearing leaves channels 2 to 15 silent on input, so only the stereo pair feeds the
        // plug-in.
        buffer.clear();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        plugin.processBlock(buffer, midi);

        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
                energy += static_cast<double>(buffer.getSample(c, i)) * buffer.getSample(c, i);
            }
    }

    // Noise of ±0.25 has a mean square near 0.0208, about 1000 per input channel over the run, so
    // above 1.0 just shows the output isn't silent.
    EXPECT_GT(energy, 1.0);
}
} // namespace

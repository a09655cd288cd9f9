/*
 * Generates audio that repeats exactly for a seed; position carries on from call to call, so
 * consecutive fills continue one stream instead of restarting it.
 */
#include "TestSignal.h"

#include <cmath>

namespace flyvane::test
{
TestSignal::TestSignal(juce::int64 seed) : random(seed) {}

void TestSignal::fill(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (auto i = 0; i < numSamples; ++i, ++position)
    {
        // One stretch of 400 samples in every five is tiny: positions 1200 to 1599 give (position
        // / 400) % 5 == 3.
        const auto tiny = (position / 400) % 5 == 3;
        const auto sine = 0.5f * std::sin(0.031f * static_cast<float>(position % 20000));

        for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            // Noise is drawn per channel, so channels differ while sharing the sine.
            const auto noise = random.nextFloat() - 0.5f;
            const auto sample = tiny ? noise * 1.0e-37f : sine + 0.3f * noise;
            buffer.setSample(channel, start + i, channel % 2 == 0 ? sample : -0.7f * sample);
        }
    }
}

void TestSignal::fill(juce::AudioBuffer<float>& buffer)
{
    fill(buffer, 0, buffer.getNumSamples());
}
} // namespace flyvane::test

/*
 * Tallies the NaN, infinite and subnormal samples in a span of every channel, adding to the counts
 * already held, so one object can sum a whole rendering block by block.
 */
#include "OutputFaults.h"

#include <cmath>

namespace flyvane::test
{
void OutputFaults::check(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer(channel, start);

        for (auto i = 0; i < numSamples; ++i)
        {
            // Zero classifies as FP_ZERO, so silence never counts as denormal.
            const auto kind = std::fpclassify(samples[i]);
            nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
            denormal += kind == FP_SUBNORMAL ? 1 : 0;
        }
    }
}

void OutputFaults::check(const juce::AudioBuffer<float>& buffer)
{
    check(buffer, 0, buffer.getNumSamples());
}

bool OutputFaults::operator==(const OutputFaults& other) const
{
    // Equality compares only how many faults there were, not where they fell.
    return nonFinite == other.nonFinite && denormal == other.denormal;
}

std::ostream& operator<<(std::ostream& out, const OutputFaults& faults)
{
    return out << faults.nonFinite << " non-finite and " << faults.denormal << " denormal samples";
}
} // namespace flyvane::test

/*
 * Sums W squared and W times X, Y and Z per column as blocks arrive, then turns a column's sums
 * into angles on request. add maps each sample to a column by its position in the whole; since
 * only sums are kept, blocks may come in any order.
 */
#include "AmbisonicDirection.h"

#include <cmath>

namespace flyvane::render
{
AmbisonicDirection::AmbisonicDirection(juce::int64 total, int columns)
    : totalSamples(juce::jmax<juce::int64>(0, total)), numColumns(juce::jmax(1, columns)),
      sums(static_cast<size_t>(numColumns), std::array<double, 5> {})
{
}

void AmbisonicDirection::add(const juce::AudioBuffer<float>& block, juce::int64 startSample)
{
    if (block.getNumChannels() < 4)
        return;

    const auto* w = block.getReadPointer(0);
    const auto* y = block.getReadPointer(1);
    const auto* z = block.getReadPointer(2);
    const auto* x = block.getReadPointer(3);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto sample = startSample + i;

        if (sample < 0 || sample >= totalSamples)
            continue;

        // Sample 0 falls in column 0 and sample total - 1 in the last; with 1000 samples and 10
        // columns, sample 950 maps to 950 * 10 / 1000 = 9.
        auto& s = sums[static_cast<size_t>(sample * numColumns / totalSamples)];
        const auto wi = static_cast<double>(w[i]);
        s[0] += wi * wi;
        s[1] += wi * x[i];
        s[2] += wi * y[i];
        s[3] += wi * z[i];
        s[4] += 1.0;
    }
}

std::optional<AmbisonicDirection::Angles> AmbisonicDirection::at(int column) const
{
    if (!juce::isPositiveAndBelow(column, numColumns))
        return std::nullopt;

    const auto& s = sums[static_cast<size_t>(column)];
    const auto length = std::sqrt(s[1] * s[1] + s[2] * s[2] + s[3] * s[3]);

    // W below -80 dB of full scale, or an intensity under a hundredth of W's energy, says nothing.
    if (!(s[0] > 1.0e-8 * s[4]) || !(length > 0.01 * s[0]))
        return std::nullopt;

    const auto degrees = 180.0 / juce::MathConstants<double>::pi;
    return Angles { static_cast<float>(std::atan2(s[2], s[1]) * degrees),
                    static_cast<float>(std::atan2(s[3], std::sqrt(s[1] * s[1] + s[2] * s[2])) * degrees) };
}
} // namespace flyvane::render

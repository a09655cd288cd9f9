/*
 * Collects per-channel sums of squares and per-column sample counts as blocks arrive, so rms can
 * later divide one by the other and take the root. Blocks may come in any order, and samples
 * outside 0 to totalSamples are dropped.
 */
#include "LevelEnvelope.h"

#include <cmath>

namespace flyvane::render
{
// Clamping keeps at least one channel and one column, so both vectors are non-empty. A total of 0
// makes add skip every sample, so the column division never divides by zero.
LevelEnvelope::LevelEnvelope(int channels, juce::int64 total, int columns)
    : numChannels(juce::jmax(1, channels)), totalSamples(juce::jmax<juce::int64>(0, total)),
      numColumns(juce::jmax(1, columns)),
      sumOfSquares(static_cast<size_t>(numChannels) * static_cast<size_t>(numColumns), 0.0),
      counts(static_cast<size_t>(numColumns), 0)
{
}

void LevelEnvelope::add(const juce::AudioBuffer<float>& block, juce::int64 startSample)
{
    // Extra block channels are ignored. A block with fewer channels leaves the missing channels'
    // sums unchanged while the column count still grows.
    const auto channels = juce::jmin(numChannels, block.getNumChannels());

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto sample = startSample + i;

        if (sample < 0 || sample >= totalSamples)
            continue;

        // The column is found by integer division. With 1000 samples and 10 columns, samples 0 to
        // 99 go to column 0 and sample 999 goes to column 9. Because sample is below the total,
        // the column is always below numColumns.
        const auto column = static_cast<size_t>(sample * numColumns / totalSamples);
        ++counts[column];

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = static_cast<double>(block.getSample(ch, i));
            sumOfSquares[static_cast<size_t>(ch) * static_cast<size_t>(numColumns) + column] += x * x;
        }
    }
}

float LevelEnvelope::rms(int channel, int column) const
{
    if (!juce::isPositiveAndBelow(channel, numChannels) || !juce::isPositiveAndBelow(column, numColumns))
        return 0.0f;

    // One count serves every channel of a column, since each sample adds to all channels at once.
    const auto count = counts[static_cast<size_t>(column)];

    if (count == 0)
        return 0.0f;

    const auto sum =
        sumOfSquares[static_cast<size_t>(channel) * static_cast<size_t>(numColumns) + static_cast<size_t>(column)];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}
} // namespace flyvane::render

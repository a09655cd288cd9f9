#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace flyvane::render
{
// RMS level per channel over equal slices of a known length of audio, one slice per pixel
// column of the plot, gathered block by block so a long file never sits in memory.
class LevelEnvelope
{
public:
    LevelEnvelope(int numChannels, juce::int64 totalSamples, int numColumns);

    // The block starts at startSample of the whole; samples past the total are ignored.
    void add(const juce::AudioBuffer<float>& block, juce::int64 startSample);

    int getNumChannels() const noexcept
    {
        return numChannels;
    }
    int getNumColumns() const noexcept
    {
        return numColumns;
    }
    juce::int64 getTotalSamples() const noexcept
    {
        return totalSamples;
    }

    // Root mean square of the samples of one column; 0 for a column that got none.
    float rms(int channel, int column) const;

private:
    int numChannels;
    juce::int64 totalSamples;
    int numColumns;
    std::vector<double> sumOfSquares; // channel-major
    std::vector<juce::int64> counts;
};
} // namespace flyvane::render

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace flyvane::render
{
// Where an AmbiX signal is heard from over time, one slice per pixel column of the plot, as a
// first-order decoder hears it: the direction of the intensity vector (the mean of W times X, Y
// and Z), gathered block by block like the level envelope.
class AmbisonicDirection
{
public:
    struct Angles
    {
        float azimuth;   // degrees, counter-clockwise from the front
        float elevation; // degrees, up positive
    };

    AmbisonicDirection(juce::int64 totalSamples, int numColumns);

    // The block (ACN order, at least W, Y, Z and X) starts at startSample of the whole; samples
    // past the total are ignored.
    void add(const juce::AudioBuffer<float>& block, juce::int64 startSample);

    int getNumColumns() const noexcept
    {
        return numColumns;
    }

    // None for a column without sound or without a direction (sound from everywhere alike).
    std::optional<Angles> at(int column) const;

private:
    juce::int64 totalSamples;
    int numColumns;
    std::vector<std::array<double, 5>> sums; // per column: W W, W X, W Y, W Z, and the samples
};
} // namespace flyvane::render

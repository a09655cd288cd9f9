#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ostream>

namespace flyvane::test
{
// Samples of an output that must never appear for finite input: NaN, infinity and denormals.
struct OutputFaults
{
    long nonFinite = 0;
    long denormal = 0;

    void check(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void check(const juce::AudioBuffer<float>& buffer);

    bool operator==(const OutputFaults& other) const;
};

std::ostream& operator<<(std::ostream& out, const OutputFaults& faults);
} // namespace flyvane::test

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace flyvane::test
{
// Finite test input that repeats exactly for the same seed: a sine with noise at a moderate
// level, and now and then a stretch of tiny values, which invite denormals in any gain or fade.
class TestSignal
{
public:
    explicit TestSignal(juce::int64 seed = 1);

    void fill(juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void fill(juce::AudioBuffer<float>& buffer);

private:
    juce::Random random;
    juce::int64 position = 0;
};
} // namespace flyvane::test

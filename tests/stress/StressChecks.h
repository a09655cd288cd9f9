#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace flyvane::test
{
// How long the timed stress tests run, in seconds: FLYVANE_STRESS_SECONDS, or 10.
inline double stressSeconds()
{
    if (const auto* text = std::getenv("FLYVANE_STRESS_SECONDS"))
        if (const auto seconds = std::atof(text); seconds > 0.0)
            return seconds;

    return 10.0;
}

// Samples of an output that must never appear for finite input.
struct OutputFaults
{
    long nonFinite = 0;
    long denormal = 0;

    void check(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer(channel, start);

            for (auto i = 0; i < numSamples; ++i)
            {
                const auto kind = std::fpclassify(samples[i]);
                nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
                denormal += kind == FP_SUBNORMAL ? 1 : 0;
            }
        }
    }

    void check(const juce::AudioBuffer<float>& buffer)
    {
        check(buffer, 0, buffer.getNumSamples());
    }

    bool operator==(const OutputFaults& other) const
    {
        return nonFinite == other.nonFinite && denormal == other.denormal;
    }
};

inline std::ostream& operator<<(std::ostream& out, const OutputFaults& faults)
{
    return out << faults.nonFinite << " non-finite and " << faults.denormal << " denormal samples";
}

// Finite test input that repeats exactly for the same seed: a sine with noise at a moderate
// level, and now and then a stretch of tiny values, which invite denormals in any gain or fade.
class TestSignal
{
public:
    explicit TestSignal(juce::int64 seed = 1) : random(seed) {}

    void fill(juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (auto i = 0; i < numSamples; ++i, ++position)
        {
            const auto tiny = (position / 400) % 5 == 3;
            const auto sine = 0.5f * std::sin(0.031f * static_cast<float>(position % 20000));

            for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto noise = random.nextFloat() - 0.5f;
                const auto sample = tiny ? noise * 1.0e-37f : sine + 0.3f * noise;
                buffer.setSample(channel, start + i, channel % 2 == 0 ? sample : -0.7f * sample);
            }
        }
    }

    void fill(juce::AudioBuffer<float>& buffer)
    {
        fill(buffer, 0, buffer.getNumSamples());
    }

private:
    juce::Random random;
    juce::int64 position = 0;
};

// What came out of a run of blocks: the audio, its faults and the allocations counted in it.
struct Rendering
{
    juce::AudioBuffer<float> audio;
    OutputFaults faults;
    long allocations = 0;
};

// Plays the test signal through a processor as a host does: block after block, their sizes taken
// in turn from a list, each block a view into one long buffer. process(view, blockIndex) makes
// the call, and whatever else the host does around it.
template <typename Process>
Rendering playBlocks(int numChannels, int numSamples, const std::vector<int>& sizes, Process&& process)
{
    Rendering rendering;
    rendering.audio.setSize(numChannels, numSamples);
    TestSignal(5).fill(rendering.audio);

    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        const auto size = juce::jmin(sizes[static_cast<size_t>(block) % sizes.size()], numSamples - start);
        juce::AudioBuffer<float> view(rendering.audio.getArrayOfWritePointers(), numChannels, start, size);
        process(view, block);
        start += size;
    }

    rendering.faults.check(rendering.audio);
    return rendering;
}

// Bit-for-bit equality of two renderings, reporting the first difference.
inline ::testing::AssertionResult sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "the renderings differ in size";

    for (auto channel = 0; channel < a.getNumChannels(); ++channel)
        for (auto i = 0; i < a.getNumSamples(); ++i)
            if (const auto x = a.getSample(channel, i), y = b.getSample(channel, i);
                std::memcmp(&x, &y, sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << channel << " sample " << i << ": " << x << " against " << y;

    return ::testing::AssertionSuccess();
}
} // namespace flyvane::test

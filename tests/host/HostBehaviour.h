#pragma once

// What hosts do to a plug-in, as one suite for two kinds of plug-in: the processor called
// directly, and the Flyvane.vst3 bundle loaded through JUCE's VST3 hosting. Each kind is its own
// test program, built from the same scenarios, since the plug-in's JUCE build and the host-side one
// must not meet in one program; the program links the one PluginKind it tests.

#include "OutputFaults.h"
#include "PluginKind.h"
#include "TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace flyvane::test
{
// Sizes a host might send one after another, empty blocks among them, none above 8192.
extern const std::vector<int> varyingBlockSizes;

// The plug-in's own parameters come first in host order; a host may add its own behind them.
constexpr int numOwnParameters = 10;

// What came out of a run of blocks: the audio, its faults and the allocations counted in it.
struct Rendering
{
    juce::AudioBuffer<float> audio;
    OutputFaults faults;
    long allocations = 0;
};

// Bit-for-bit equality of two renderings, reporting the first difference.
::testing::AssertionResult sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

class HostBehaviour : public ::testing::Test
{
protected:
    HostBehaviour();

    static const PluginKind& kind()
    {
        return pluginKind();
    }

    // A new instance playing from the fixture's transport.
    std::unique_ptr<juce::AudioProcessor> instantiate(double sampleRate = 48000.0, int blockSize = 512);

    static void applySettings(juce::AudioProcessor& plugin, const HostSettings& settings, double sampleRate,
                              int blockSize);
    static HostSettings defaults(const juce::AudioProcessor& plugin);

    // Plays the test signal in blocks whose sizes come in turn from a list, counting what
    // processBlock allocates, with a hook before each block for what else the host does.
    static Rendering play(juce::AudioProcessor& plugin, int numChannels, int numSamples, const std::vector<int>& sizes,
                          const std::function<void(int block)>& beforeBlock = {});
    static Rendering play(juce::AudioProcessor& plugin, int numSamples, int blockSize);

    // Finite output without denormals, and no allocation where they are counted.
    static void expectSound(const Rendering& rendering);

    // The same for blocks played while the plug-in is released. Where the host drops them, the
    // buffer keeps the test signal, whose tiny stretches are denormal: then it only has to stay
    // finite.
    static void expectSoundWhileReleased(const Rendering& rendering);

    // A VST3 host's transport: a position in samples, a tempo, and playing or stopped.
    TestPlayHead playHead;
};
} // namespace flyvane::test

#pragma once

// What hosts do to a plug-in, as one suite for two kinds of plug-in: the processor called
// directly, and the Flyvane.vst3 bundle loaded through JUCE's VST3 hosting. Each kind is its own
// test program, built from the same scenarios, since the plug-in's JUCE build and the host-side one
// must not meet in one program; the program links the one PluginKind it tests.

#include "OutputFaults.h"
#include "TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace flyvane::test
{
// Normalised values by parameter index, as a host sets them; the rest keep their defaults.
using HostSettings = std::vector<std::pair<int, float>>;

// How the plug-in is made and reached, and what can be asserted of it.
class PluginKind
{
public:
    virtual ~PluginKind() = default;

    // A new instance, or nullptr with the reason in error.
    virtual std::unique_ptr<juce::AudioProcessor> create(double sampleRate, int blockSize,
                                                         juce::String& error) const = 0;

    // Sets the values and gets them into the plug-in before it is next prepared.
    virtual void apply(juce::AudioProcessor& plugin, const HostSettings& settings, double sampleRate,
                       int blockSize) const = 0;

    // One processBlock call; returns the heap allocations it made where they are counted, else 0.
    virtual long process(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer,
                         juce::MidiBuffer& midi) const = 0;

    // Values out of their ranges, described, as far as this kind can see them; any thread may ask.
    virtual juce::StringArray valuesOutOfRange(const juce::AudioProcessor& plugin) const = 0;

    // Whether processBlock is held to no allocation. JUCE 7.0.5's VST3 wrapper allocates a few
    // bytes of its own per block, so only the processor called directly is.
    virtual bool countsAllocations() const = 0;

    // Whether processBlock reaches the plug-in while it is released: JUCE's VST3 host drops the
    // calls, and the buffer keeps its input.
    virtual bool processesWhileReleased() const = 0;

    // Whether blocks may be larger than the size announced in prepareToPlay: some hosts send them,
    // and VST3 forbids them.
    virtual bool takesBlocksAboveThePreparedSize() const = 0;
};

// The kind this test program runs the scenarios on.
const PluginKind& pluginKind();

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

// An audio thread that plays an instance until told to stop, with a transport of its own that
// stops now and then, keeping what it found.
class AudioThread
{
public:
    AudioThread(juce::AudioProcessor& plugin, int blockSize);
    ~AudioThread();

    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    Rendering stop();

    // Lets the message thread run until the audio thread has played some more blocks.
    void waitForBlocks(int count) const;

private:
    void run(int blockSize);

    juce::AudioProcessor& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    Rendering found;
    std::thread thread;
};
} // namespace flyvane::test

// What hosts do to a plug-in: every common sample rate crossed with awkward block sizes, blocks
// that change size, prepare and release in any order, automation between sub-blocks, the editor
// coming and going while audio runs, many instances, state restored from another thread, mono
// beside stereo and a transport that flips every block. Each case wants finite output without
// denormals, no allocation in processBlock where it is counted, and the same output again for the
// same input and settings after a prepare and release cycle.
//
// host_behaviour_direct_test runs these on the processor directly, host_behaviour_vst3_test on the
// Flyvane.vst3 bundle through JUCE's VST3 hosting with the plug-in's VST3 wrapper in between.

#include "HostBehaviour.h"
#include "TestSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace flyvane::test
{
namespace
{
constexpr double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr int blockSizes[] = { 1, 2, 31, 64, 511, 512, 1024, 8192 };

// Short passes (synced to a 1/64 triplet), so that a fraction of a second holds several of them
// with all their phases.
const HostSettings shortPasses { { 0, 0.55f }, { 1, 0.0f },  { 3, 1.0f }, { 4, 0.2f },
                                 { 7, 0.6f },  { 8, 0.75f }, { 9, 0.45f } };

// Sixteen different settings, one per instance.
HostSettings settingsOfInstance(int i)
{
    const auto x = static_cast<float>(i) / 15.0f;
    return { { 0, x },        { 1, 1.0f - x },        { 2, x },       { 3, i % 2 == 0 ? 1.0f : 0.0f }, { 4, x },
             { 7, 1.0f - x }, { 8, 0.5f + 0.5f * x }, { 9, 0.5f * x } };
}

// What the host shows for each of the plug-in's own parameters.
juce::StringArray shownValues(const juce::AudioProcessor& plugin)
{
    juce::StringArray values;
    for (auto i = 0; i < numOwnParameters; ++i)
        values.add(plugin.getParameters()[i]->getCurrentValueAsText());
    return values;
}

// Enough for several passes at every rate, and at least three of the largest blocks.
int samplesPerRun(double sampleRate)
{
    return juce::jmax(3 * 8192, static_cast<int>(sampleRate / 10));
}

// An audio thread that plays an instance until told to stop, with a transport of its own that
// stops now and then, keeping what it found.
class AudioThread
{
public:
    AudioThread(juce::AudioProcessor& p, int blockSize) : plugin(p), thread([this, blockSize] { run(blockSize); }) {}

    ~AudioThread()
    {
        if (thread.joinable())
            stop();
    }

    Rendering stop()
    {
        running = false;
        thread.join();
        return std::move(found);
    }

    // Lets the message thread run until the audio thread has played some more blocks.
    void waitForBlocks(int count) const
    {
        const auto target = blocks + count;

        while (blocks < target)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

private:
    void run(int blockSize)
    {
        TestSignal signal(9);
        TestPlayHead transport;
        plugin.setPlayHead(&transport);
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            transport.isPlaying = blocks % 200 != 199;
            signal.fill(buffer);
            found.allocations += pluginKind().process(plugin, buffer, midi);
            found.faults.check(buffer);
            ++blocks;
            std::this_thread::yield();
        }

        plugin.setPlayHead(nullptr);
    }

    juce::AudioProcessor& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    Rendering found;
    std::thread thread;
};

class RatesAndBlockSizes : public HostBehaviour, public ::testing::WithParamInterface<double>
{
};

TEST_P(RatesAndBlockSizes, EveryBlockSizeGivesSoundOutputAndRepeatsAfterAPrepareAndReleaseCycle)
{
    const auto rate = GetParam();
    const auto numSamples = samplesPerRun(rate);
    const auto plugin = instantiate(rate);
    ASSERT_NE(plugin, nullptr);
    applySettings(*plugin, shortPasses, rate, 512);

    for (const auto blockSize : blockSizes)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
        plugin->prepareToPlay(rate, blockSize);
        const auto first = play(*plugin, numSamples, blockSize);
        plugin->releaseResources();
        plugin->prepareToPlay(rate, blockSize);
        const auto again = play(*plugin, numSamples, blockSize);
        plugin->releaseResources();

        expectSound(first);
        expectSound(again);
        EXPECT_TRUE(sameSamples(first.audio, again.audio));
    }
}

TEST_P(RatesAndBlockSizes, BlocksThatChangeSizeGiveWhatEvenBlocksGive)
{
    const auto rate = GetParam();
    const auto numSamples = samplesPerRun(rate);
    const auto plugin = instantiate(rate);
    ASSERT_NE(plugin, nullptr);
    applySettings(*plugin, shortPasses, rate, 512);

    plugin->prepareToPlay(rate, 512);
    const auto even = play(*plugin, numSamples, 512);
    plugin->releaseResources();
    expectSound(even);

    // Announced as 512 and then sent blocks of up to 8192, as some hosts do.
    if (kind().takesBlocksAboveThePreparedSize())
    {
        plugin->prepareToPlay(rate, 512);
        const auto varying = play(*plugin, 2, numSamples, varyingBlockSizes);
        plugin->releaseResources();

        expectSound(varying);
        EXPECT_TRUE(sameSamples(even.audio, varying.audio));
    }

    plugin->prepareToPlay(rate, 8192);
    const auto announced = play(*plugin, 2, numSamples, varyingBlockSizes);
    plugin->releaseResources();

    expectSound(announced);
    EXPECT_TRUE(sameSamples(even.audio, announced.audio));
}

INSTANTIATE_TEST_SUITE_P(HostBehaviour, RatesAndBlockSizes, ::testing::ValuesIn(sampleRates),
                         [](const auto& rate) { return std::to_string(static_cast<int>(rate.param)) + "Hz"; });

TEST_F(HostBehaviour, PrepareAndReleaseInAnyOrderKeepTheOutputSoundAndRepeatable)
{
    const auto plugin = instantiate();
    ASSERT_NE(plugin, nullptr);
    applySettings(*plugin, shortPasses, 48000.0, 512);

    plugin->prepareToPlay(48000.0, 512);
    const auto reference = play(*plugin, 24000, 512);

    for (auto cycle = 0; cycle < 40; ++cycle)
    {
        SCOPED_TRACE(cycle);
        const auto rate = sampleRates[static_cast<size_t>(cycle) % std::size(sampleRates)];
        const auto blockSize = blockSizes[static_cast<size_t>(cycle * 3) % std::size(blockSizes)];

        // Prepared again without a release in between, now and then, as some hosts do.
        plugin->prepareToPlay(rate, blockSize);
        expectSound(play(*plugin, 2 * blockSize, blockSize));

        const auto released = cycle % 3 != 2 || cycle % 4 == 1;

        if (cycle % 3 != 2)
            plugin->releaseResources();

        if (cycle % 4 == 1)
            plugin->releaseResources();

        // Some hosts keep calling processBlock after releasing, or send blocks above the size
        // they announced.
        if (cycle % 5 == 0)
        {
            if (released)
                expectSoundWhileReleased(play(*plugin, 4096, 1024));
            else if (kind().takesBlocksAboveThePreparedSize())
                expectSound(play(*plugin, 4096, 1024));
        }
    }

    plugin->releaseResources();
    plugin->releaseResources();
    plugin->prepareToPlay(48000.0, 512);
    const auto again = play(*plugin, 24000, 512);

    expectSound(reference);
    expectSound(again);
    EXPECT_TRUE(sameSamples(reference.audio, again.audio));

    // And a fresh instance with the same settings plays the same.
    const auto fresh = instantiate();
    ASSERT_NE(fresh, nullptr);
    applySettings(*fresh, shortPasses, 48000.0, 512);
    fresh->prepareToPlay(48000.0, 512);
    EXPECT_TRUE(sameSamples(reference.audio, play(*fresh, 24000, 512).audio));
}

TEST_F(HostBehaviour, AutomationInSubBlocksOf32SamplesIsSoundAndRepeatable)
{
    const auto plugin = instantiate(44100.0);
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getParameters();

    // Every parameter moves between sub-blocks of 32 samples, as hosts with sample-accurate
    // automation split their blocks.
    const auto automate = [&](int block)
    {
        for (auto i = 0; i < numOwnParameters; ++i)
        {
            const auto phase = 0.013f * static_cast<float>(block * (i + 1));
            parameters[i]->setValueNotifyingHost(0.5f + 0.5f * std::sin(phase));
        }
    };

    // The values the plug-in took lie inside their ranges.
    const auto expectInRange = [&]
    {
        const auto outOfRange = kind().valuesOutOfRange(*plugin);
        EXPECT_TRUE(outOfRange.isEmpty()) << outOfRange.joinIntoString(", ");
    };

    applySettings(*plugin, defaults(*plugin), 44100.0, 512);
    plugin->prepareToPlay(44100.0, 512);
    const auto first = play(*plugin, 2, 44100, { 32 }, automate);
    plugin->releaseResources();
    expectInRange();

    applySettings(*plugin, defaults(*plugin), 44100.0, 512);
    plugin->prepareToPlay(44100.0, 512);
    const auto again = play(*plugin, 2, 44100, { 32 }, automate);
    plugin->releaseResources();
    expectInRange();

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));
}

TEST_F(HostBehaviour, TransportTogglingOnEveryBlockIsSoundAndRepeatable)
{
    const auto plugin = instantiate(44100.0);
    ASSERT_NE(plugin, nullptr);
    applySettings(*plugin, shortPasses, 44100.0, 200);
    const auto toggle = [this](int block) { playHead.isPlaying = block % 2 == 0; };

    plugin->prepareToPlay(44100.0, 200);
    const auto first = play(*plugin, 2, 44100, { 64, 63, 1, 200 }, toggle);
    plugin->releaseResources();
    plugin->prepareToPlay(44100.0, 200);
    const auto again = play(*plugin, 2, 44100, { 64, 63, 1, 200 }, toggle);
    plugin->releaseResources();

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));
}

TEST_F(HostBehaviour, TheEditorOpensAndClosesWhileAudioProcesses)
{
    const auto plugin = instantiate(48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 256);
    AudioThread audio(*plugin, 256);

    // A few long openings with the window on screen and repainting, then 100 quick ones.
    for (auto opening = 0; opening < 105; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);

        if (opening < 5)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        else
            audio.waitForBlocks(1);

        editor.reset();
        EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    }

    audio.waitForBlocks(10);
    expectSound(audio.stop());
    plugin->releaseResources();
}

TEST_F(HostBehaviour, SixteenInstancesAtOncePlayAsEachWouldAlone)
{
    constexpr int numInstances = 16, numSamples = 48000, blockSize = 256;
    std::vector<std::unique_ptr<juce::AudioProcessor>> instances;

    for (auto i = 0; i < numInstances; ++i)
    {
        instances.push_back(instantiate(48000.0, blockSize));
        ASSERT_NE(instances.back(), nullptr);
        applySettings(*instances.back(), settingsOfInstance(i), 48000.0, blockSize);
        instances.back()->prepareToPlay(48000.0, blockSize);
    }

    // Two audio threads, each playing eight instances block by block in turn.
    std::vector<Rendering> together(numInstances);
    const auto playHalf = [&](int first)
    {
        for (auto i = first; i < numInstances; i += 2)
        {
            auto& audio = together[static_cast<size_t>(i)].audio;
            audio.setSize(2, numSamples);
            TestSignal(5).fill(audio);
        }

        juce::MidiBuffer midi;

        for (auto start = 0; start < numSamples; start += blockSize)
            for (auto i = first; i < numInstances; i += 2)
            {
                auto& rendering = together[static_cast<size_t>(i)];
                juce::AudioBuffer<float> block(rendering.audio.getArrayOfWritePointers(), 2, start,
                                               juce::jmin(blockSize, numSamples - start));
                rendering.allocations += kind().process(*instances[static_cast<size_t>(i)], block, midi);
            }

        for (auto i = first; i < numInstances; i += 2)
            together[static_cast<size_t>(i)].faults.check(together[static_cast<size_t>(i)].audio);
    };

    std::thread even(playHalf, 0), odd(playHalf, 1);
    even.join();
    odd.join();
    instances.clear();

    for (auto i = 0; i < numInstances; ++i)
    {
        SCOPED_TRACE(i);
        const auto alone = instantiate(48000.0, blockSize);
        ASSERT_NE(alone, nullptr);
        applySettings(*alone, settingsOfInstance(i), 48000.0, blockSize);
        alone->prepareToPlay(48000.0, blockSize);

        expectSound(together[static_cast<size_t>(i)]);
        EXPECT_TRUE(sameSamples(together[static_cast<size_t>(i)].audio, play(*alone, numSamples, blockSize).audio));
    }
}

TEST_F(HostBehaviour, AnInstanceCreatedAndDestroyed100TimesLeavesNothingBehind)
{
    for (auto i = 0; i < 100; ++i)
    {
        const auto rate = sampleRates[static_cast<size_t>(i) % std::size(sampleRates)];
        auto plugin = instantiate(rate, 512);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(rate, 512);
        expectSound(play(*plugin, 2048, 512));

        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        // Every tenth with its editor open when it goes.
        if (i % 10 == 0)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            editor->setVisible(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }

        plugin->releaseResources();
        plugin.reset();
    }
}

TEST_F(HostBehaviour, StateRestoredFromABackgroundThreadWhileAudioProcesses)
{
    const auto plugin = instantiate(44100.0, 128);
    ASSERT_NE(plugin, nullptr);

    const auto stateOf = [&](int i)
    {
        applySettings(*plugin, settingsOfInstance(i), 44100.0, 128);
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        return state;
    };

    const auto first = stateOf(3);
    const auto firstValues = shownValues(*plugin);
    const auto second = stateOf(12);
    ASSERT_NE(shownValues(*plugin), firstValues);

    plugin->prepareToPlay(44100.0, 128);
    AudioThread audio(*plugin, 128);
    juce::StringArray outOfRange;
    std::atomic<bool> restoring { true };

    // JUCE's VST3 host takes the message manager's lock for each restore, so the message thread
    // keeps dispatching meanwhile, as a host's would.
    std::thread background(
        [&]
        {
            for (auto i = 0; i < 300; ++i)
            {
                const auto& state = i % 2 == 0 ? second : first;
                plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

                if (outOfRange.isEmpty())
                    outOfRange = kind().valuesOutOfRange(*plugin);
            }

            restoring = false;
        });

    while (restoring)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    background.join();
    audio.waitForBlocks(10);
    expectSound(audio.stop());
    plugin->releaseResources();
    EXPECT_TRUE(outOfRange.isEmpty()) << outOfRange.joinIntoString(", ");

    // The last restore holds.
    EXPECT_EQ(shownValues(*plugin), firstValues);
    juce::MemoryBlock now;
    plugin->getStateInformation(now);
    EXPECT_EQ(now, first);
}

TEST_F(HostBehaviour, MonoAndStereoInstancesSideBySidePlayAsEachWouldAlone)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 300, numSamples = 48000;

    const auto makeInstance = [&](const juce::AudioChannelSet& channels)
    {
        auto plugin = instantiate(rate, blockSize);

        if (plugin != nullptr)
        {
            auto layout = plugin->getBusesLayout();
            layout.inputBuses.getReference(0) = channels;
            layout.outputBuses.getReference(0) = channels;
            EXPECT_TRUE(plugin->setBusesLayout(layout));
            applySettings(*plugin, shortPasses, rate, blockSize);
            plugin->prepareToPlay(rate, blockSize);
        }

        return plugin;
    };

    const auto mono = makeInstance(juce::AudioChannelSet::mono());
    const auto stereo = makeInstance(juce::AudioChannelSet::stereo());
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    ASSERT_EQ(mono->getTotalNumOutputChannels(), 1);
    ASSERT_EQ(stereo->getTotalNumOutputChannels(), 2);

    // Interleaved block by block, as one host thread plays two tracks.
    Rendering monoTogether, stereoTogether;
    monoTogether.audio.setSize(1, numSamples);
    stereoTogether.audio.setSize(2, numSamples);
    TestSignal(5).fill(monoTogether.audio);
    TestSignal(5).fill(stereoTogether.audio);
    juce::MidiBuffer midi;

    for (auto start = 0; start < numSamples; start += blockSize)
        for (auto* r : { &monoTogether, &stereoTogether })
        {
            auto& plugin = r == &monoTogether ? *mono : *stereo;
            juce::AudioBuffer<float> block(r->audio.getArrayOfWritePointers(), r->audio.getNumChannels(), start,
                                           juce::jmin(blockSize, numSamples - start));
            r->allocations += kind().process(plugin, block, midi);
        }

    monoTogether.faults.check(monoTogether.audio);
    stereoTogether.faults.check(stereoTogether.audio);
    expectSound(monoTogether);
    expectSound(stereoTogether);

    const auto monoAlone = makeInstance(juce::AudioChannelSet::mono());
    const auto stereoAlone = makeInstance(juce::AudioChannelSet::stereo());
    ASSERT_NE(monoAlone, nullptr);
    ASSERT_NE(stereoAlone, nullptr);
    EXPECT_TRUE(sameSamples(monoTogether.audio, play(*monoAlone, 1, numSamples, { blockSize }).audio));
    EXPECT_TRUE(sameSamples(stereoTogether.audio, play(*stereoAlone, 2, numSamples, { blockSize }).audio));
}
} // namespace
} // namespace flyvane::test

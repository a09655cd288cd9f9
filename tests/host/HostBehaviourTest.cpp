// What hosts do to a plug-in, done to the Flyvane.vst3 bundle through JUCE's VST3 hosting, with the
// plug-in's VST3 wrapper in between: sample rates crossed with block sizes, blocks that change
// size, prepare and release cycles, automation between sub-blocks, the editor coming and going
// while audio runs, many instances, state restored from another thread, mono beside stereo and a
// transport that flips every block. Each case wants finite output without denormals and the same
// output again after a prepare and release cycle. Allocations are counted on the processor
// directly (stress/HostBehaviourStressTest.cpp): the framework's VST3 wrapper allocates a few
// bytes of its own per block.

#include "PluginHost.h"
#include "stress/StressChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace flyvane::test;

constexpr double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr int blockSizes[] = { 1, 2, 31, 64, 511, 512, 1024, 8192 };

// Sizes a host might send one after another, none above the 8192 it announced.
const std::vector<int> varyingBlockSizes { 512, 1, 31, 0, 8192, 64, 2, 511, 1024, 333, 0, 7, 4096, 512, 100 };

constexpr int numOwnParameters = 10;

// Normalised values by host parameter index; the rest keep their defaults.
using Settings = std::vector<std::pair<int, float>>;

// Short passes (synced to a 1/64 triplet), so that a fraction of a second holds several of them.
const Settings shortPasses { { 0, 0.55f }, { 1, 0.0f },  { 3, 1.0f }, { 4, 0.2f },
                             { 7, 0.6f },  { 8, 0.75f }, { 9, 0.45f } };

Settings settingsOfInstance(int i)
{
    const auto x = static_cast<float>(i) / 15.0f;
    return { { 0, x },        { 1, 1.0f - x },        { 2, x },       { 3, i % 2 == 0 ? 1.0f : 0.0f }, { 4, x },
             { 7, 1.0f - x }, { 8, 0.5f + 0.5f * x }, { 9, 0.5f * x } };
}

// A VST3 host's transport: always a position in samples, a tempo, and playing or stopped.
class HostTransport : public juce::AudioPlayHead
{
public:
    std::atomic<bool> playing { true };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples(0);
        info.setBpm(120.0);
        info.setIsPlaying(playing);
        return info;
    }
};

class HostedBehaviour : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, flyvane::host::builtVst3Bundle().getFullPathName());

        if (!types.isEmpty())
            description = std::make_unique<juce::PluginDescription>(*types.getFirst());
    }

    static void TearDownTestSuite()
    {
        description.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(description, nullptr) << "no plug-in in " << flyvane::host::builtVst3Bundle().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate(double rate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*description, rate, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;

        if (instance != nullptr)
            instance->setPlayHead(&transport);

        return instance;
    }

    // Sets the values and gets them into the plug-in before it is next prepared: a VST3 plug-in
    // receives parameter changes inside its next process call, here an empty one.
    static void applyBeforePreparing(juce::AudioPluginInstance& plugin, const Settings& settings, double rate,
                                     int blockSize)
    {
        for (const auto& [index, value] : settings)
            plugin.getParameters()[index]->setValueNotifyingHost(value);

        plugin.prepareToPlay(rate, blockSize);
        juce::AudioBuffer<float> empty(plugin.getTotalNumOutputChannels(), 0);
        juce::MidiBuffer midi;
        plugin.processBlock(empty, midi);
        plugin.releaseResources();
    }

    static Settings defaults(juce::AudioPluginInstance& plugin)
    {
        Settings settings;
        for (auto i = 0; i < numOwnParameters; ++i)
            settings.emplace_back(i, plugin.getParameters()[i]->getDefaultValue());
        return settings;
    }

    static Rendering play(juce::AudioPluginInstance& plugin, int numChannels, int numSamples,
                          const std::vector<int>& sizes, const std::function<void(int block)>& beforeBlock = {})
    {
        juce::MidiBuffer midi;

        return playBlocks(numChannels, numSamples, sizes,
                          [&](juce::AudioBuffer<float>& block, int index)
                          {
                              if (beforeBlock)
                                  beforeBlock(index);

                              plugin.processBlock(block, midi);
                          });
    }

    static Rendering play(juce::AudioPluginInstance& plugin, int numSamples, int blockSize)
    {
        return play(plugin, 2, numSamples, { blockSize });
    }

    static void expectSound(const Rendering& rendering)
    {
        EXPECT_EQ(rendering.faults, OutputFaults {});
    }

    static std::unique_ptr<juce::PluginDescription> description;
    HostTransport transport;
};

std::unique_ptr<juce::PluginDescription> HostedBehaviour::description;

class HostedRatesAndBlockSizes : public HostedBehaviour, public ::testing::WithParamInterface<double>
{
};

// Two of the largest blocks, and many passes at every rate.
constexpr int samplesPerRun = 2 * 8192;

TEST_P(HostedRatesAndBlockSizes, EveryBlockSizeGivesSoundOutputAndRepeatsAfterAPrepareAndReleaseCycle)
{
    const auto rate = GetParam();
    const auto plugin = instantiate(rate);
    ASSERT_NE(plugin, nullptr);
    applyBeforePreparing(*plugin, shortPasses, rate, 512);

    for (const auto blockSize : blockSizes)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
        plugin->prepareToPlay(rate, blockSize);
        const auto first = play(*plugin, samplesPerRun, blockSize);
        plugin->releaseResources();
        plugin->prepareToPlay(rate, blockSize);
        const auto again = play(*plugin, samplesPerRun, blockSize);
        plugin->releaseResources();

        expectSound(first);
        expectSound(again);
        EXPECT_TRUE(sameSamples(first.audio, again.audio));
    }
}

TEST_P(HostedRatesAndBlockSizes, BlocksThatChangeSizeGiveWhatEvenBlocksGive)
{
    const auto rate = GetParam();
    const auto plugin = instantiate(rate);
    ASSERT_NE(plugin, nullptr);
    applyBeforePreparing(*plugin, shortPasses, rate, 512);

    plugin->prepareToPlay(rate, 512);
    const auto even = play(*plugin, samplesPerRun, 512);
    plugin->releaseResources();

    plugin->prepareToPlay(rate, 8192);
    const auto varying = play(*plugin, 2, samplesPerRun, varyingBlockSizes);
    plugin->releaseResources();

    expectSound(even);
    expectSound(varying);
    EXPECT_TRUE(sameSamples(even.audio, varying.audio));
}

INSTANTIATE_TEST_SUITE_P(HostedBehaviour, HostedRatesAndBlockSizes, ::testing::ValuesIn(sampleRates),
                         [](const auto& rate) { return std::to_string(static_cast<int>(rate.param)) + "Hz"; });

TEST_F(HostedBehaviour, PrepareAndReleaseInAnyOrderKeepTheOutputSoundAndRepeatable)
{
    const auto plugin = instantiate();
    ASSERT_NE(plugin, nullptr);
    applyBeforePreparing(*plugin, shortPasses, 48000.0, 512);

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

        if (cycle % 3 == 2)
            continue;

        plugin->releaseResources();

        if (cycle % 4 == 1)
            plugin->releaseResources();

        // A host may keep calling processBlock after releasing. JUCE's host drops those calls
        // before they reach the plug-in, so the input stays as it was: finite.
        if (cycle % 5 == 0)
        {
            EXPECT_EQ(play(*plugin, 4096, 1024).faults.nonFinite, 0);
        }
    }

    plugin->releaseResources();
    plugin->releaseResources();
    plugin->prepareToPlay(48000.0, 512);
    const auto again = play(*plugin, 24000, 512);

    expectSound(reference);
    expectSound(again);
    EXPECT_TRUE(sameSamples(reference.audio, again.audio));
}

TEST_F(HostedBehaviour, AutomationInSubBlocksOf32SamplesIsSoundAndRepeatable)
{
    const auto plugin = instantiate(44100.0);
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    const auto automate = [&](int block)
    {
        for (auto i = 0; i < numOwnParameters; ++i)
        {
            const auto phase = 0.013f * static_cast<float>(block * (i + 1));
            parameters[i]->setValueNotifyingHost(0.5f + 0.5f * std::sin(phase));
        }
    };

    applyBeforePreparing(*plugin, defaults(*plugin), 44100.0, 512);
    plugin->prepareToPlay(44100.0, 512);
    const auto first = play(*plugin, 2, 44100, { 32 }, automate);
    plugin->releaseResources();

    applyBeforePreparing(*plugin, defaults(*plugin), 44100.0, 512);
    plugin->prepareToPlay(44100.0, 512);
    const auto again = play(*plugin, 2, 44100, { 32 }, automate);
    plugin->releaseResources();

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));

    // The values the plug-in took lie inside their ranges, as the host shows them.
    for (auto i = 0; i < numOwnParameters; ++i)
    {
        const auto value = parameters[i]->getValue();
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << i << ": " << value;
    }
}

TEST_F(HostedBehaviour, TransportTogglingOnEveryBlockIsSoundAndRepeatable)
{
    const auto plugin = instantiate(44100.0);
    ASSERT_NE(plugin, nullptr);
    applyBeforePreparing(*plugin, shortPasses, 44100.0, 200);
    const auto toggle = [this](int block) { transport.playing = block % 2 == 0; };

    plugin->prepareToPlay(44100.0, 200);
    const auto first = play(*plugin, 2, 44100, { 64, 63, 1, 200 }, toggle);
    plugin->releaseResources();
    plugin->prepareToPlay(44100.0, 200);
    const auto again = play(*plugin, 2, 44100, { 64, 63, 1, 200 }, toggle);

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));
}

// An audio thread that plays a plug-in until told to stop, keeping what it found.
class AudioThread
{
public:
    AudioThread(juce::AudioPluginInstance& p, int blockSize) : plugin(p), thread([this, blockSize] { run(blockSize); })
    {
    }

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
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            signal.fill(buffer);
            plugin.processBlock(buffer, midi);
            found.faults.check(buffer);
            ++blocks;
            std::this_thread::yield();
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    Rendering found;
    std::thread thread;
};

TEST_F(HostedBehaviour, TheEditorOpensAndClosesWhileAudioProcesses)
{
    const auto plugin = instantiate();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 256);
    AudioThread audio(*plugin, 256);

    // A few long openings with the window on screen and repainting, then 100 quick ones.
    for (auto opening = 0; opening < 103; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);

        if (opening < 3)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        else
            audio.waitForBlocks(1);

        editor.reset();
        EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    }

    audio.waitForBlocks(10);
    expectSound(audio.stop());
    plugin->releaseResources();
}

TEST_F(HostedBehaviour, SixteenInstancesAtOncePlayAsEachWouldAlone)
{
    constexpr int numInstances = 16, numSamples = 24000, blockSize = 256;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (auto i = 0; i < numInstances; ++i)
    {
        instances.push_back(instantiate());
        ASSERT_NE(instances.back(), nullptr);
        applyBeforePreparing(*instances.back(), settingsOfInstance(i), 48000.0, blockSize);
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
                auto& audio = together[static_cast<size_t>(i)].audio;
                juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), 2, start,
                                               juce::jmin(blockSize, numSamples - start));
                instances[static_cast<size_t>(i)]->processBlock(block, midi);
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
        const auto alone = instantiate();
        ASSERT_NE(alone, nullptr);
        applyBeforePreparing(*alone, settingsOfInstance(i), 48000.0, blockSize);
        alone->prepareToPlay(48000.0, blockSize);

        expectSound(together[static_cast<size_t>(i)]);
        EXPECT_TRUE(sameSamples(together[static_cast<size_t>(i)].audio, play(*alone, numSamples, blockSize).audio));
    }
}

TEST_F(HostedBehaviour, AnInstanceCreatedAndDestroyed100TimesLeavesNothingBehind)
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

// What the host shows for each of the plug-in's own parameters.
juce::StringArray shownValues(juce::AudioPluginInstance& plugin)
{
    juce::StringArray values;
    for (auto i = 0; i < numOwnParameters; ++i)
        values.add(plugin.getParameters()[i]->getCurrentValueAsText());
    return values;
}

TEST_F(HostedBehaviour, StateRestoredFromABackgroundThreadWhileAudioProcesses)
{
    const auto plugin = instantiate(44100.0, 128);
    ASSERT_NE(plugin, nullptr);

    const auto stateOf = [&](int i)
    {
        applyBeforePreparing(*plugin, settingsOfInstance(i), 44100.0, 128);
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
    std::atomic<bool> restoring { true };

    // JUCE's VST3 host takes the message manager's lock for each restore, so the message thread
    // keeps dispatching meanwhile, as a host's would.
    std::thread background(
        [&]
        {
            for (auto i = 0; i < 100; ++i)
            {
                const auto& state = i % 2 == 0 ? second : first;
                plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            }

            restoring = false;
        });

    while (restoring)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    background.join();
    audio.waitForBlocks(10);
    expectSound(audio.stop());
    plugin->releaseResources();

    // The last restore holds.
    EXPECT_EQ(shownValues(*plugin), firstValues);
}

TEST_F(HostedBehaviour, MonoAndStereoInstancesSideBySidePlayAsEachWouldAlone)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 300, numSamples = 48000;

    const auto makeInstance = [&](const juce::AudioChannelSet& channels)
    {
        auto plugin = instantiate(rate, blockSize);

        if (plugin != nullptr)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(channels);
            layout.outputBuses.add(channels);
            EXPECT_TRUE(plugin->setBusesLayout(layout));
            applyBeforePreparing(*plugin, shortPasses, rate, blockSize);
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
            plugin.processBlock(block, midi);
        }

    monoTogether.faults.check(monoTogether.audio);
    stereoTogether.faults.check(stereoTogether.audio);
    expectSound(monoTogether);
    expectSound(stereoTogether);

    const auto monoAlone = makeInstance(juce::AudioChannelSet::mono());
    const auto stereoAlone = makeInstance(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(sameSamples(monoTogether.audio, play(*monoAlone, 1, numSamples, { blockSize }).audio));
    EXPECT_TRUE(sameSamples(stereoTogether.audio, play(*stereoAlone, 2, numSamples, { blockSize }).audio));
}
} // namespace

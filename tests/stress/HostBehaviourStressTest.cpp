// What hosts do to a plug-in, done directly to the processor: every common sample rate crossed
// with awkward block sizes, blocks that change size, prepare and release in every order,
// automation between sub-blocks, the editor coming and going while audio runs, many instances,
// state restored from another thread, mono beside stereo and a transport that flips every block.
// Each case wants finite output without denormals, no allocation in processBlock, and the same
// output again for the same input and settings after a prepare and release cycle.

#include "AllocationCounter.h"
#include "ParameterChecks.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StressChecks.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
using namespace flyvane::test;

// Each rate is one instantiation of RatesAndBlockSizes, and the prepare and release test and the
// 100-instance test cycle through the same list.
constexpr double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
// Sizes from a single sample up to 8192, odd and even.
constexpr int blockSizes[] = { 1, 2, 31, 64, 511, 512, 1024, 8192 };

// Sizes a host might send one after another, empty blocks and blocks over the announced size among them.
const std::vector<int> varyingBlockSizes { 512, 1, 31, 0, 8192, 64, 2, 511, 1024, 333, 0, 7, 4096, 512, 100 };

// Plain values by parameter ID.
using Settings = std::map<juce::String, float>;

// Short passes, so that a tenth of a second holds several of them with all their phases. A
// function: the ID constants live in another file and are not constructed before this one's
// statics might be.
Settings shortPasses()
{
    // Values are in each parameter's own units; applySettings converts them to the 0-to-1 range.
    return { { speedSyncID, 1.0f }, { speedBpmID, 0.0f }, { angleID, 200.0f }, { volID, 20.0f },
             { mixID, 75.0f },      { inputID, 3.0f },    { outputID, -2.0f } };
}

// Each value goes through convertTo0to1 and setValueNotifyingHost, so the parameter and its
// listeners see it as they would a host's change.
void applySettings(FlyvaneAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
}

// Plays the test signal in blocks whose sizes come in turn from a list, counting what
// processBlock allocates, with a hook before each block for what else the host does.
Rendering play(FlyvaneAudioProcessor& processor, int numChannels, int numSamples, const std::vector<int>& sizes,
               const std::function<void(int block)>& beforeBlock = {})
{
    // Only processBlock runs inside the counting scope, so allocations made by beforeBlock or by
    // the block loop are not counted.
    long allocations = 0;
    juce::MidiBuffer midi;

    auto rendering = playBlocks(numChannels, numSamples, sizes,
                                [&](juce::AudioBuffer<float>& block, int index)
                                {
                                    if (beforeBlock)
                                        beforeBlock(index);

                                    const ScopedAllocationCounting counting;
                                    processor.processBlock(block, midi);
                                    allocations += counting.count();
                                });

    // The total is stored on the rendering only after every block has been played.
    rendering.allocations = allocations;
    return rendering;
}

// Stereo, every block the same size.
Rendering play(FlyvaneAudioProcessor& processor, int numSamples, int blockSize)
{
    return play(processor, 2, numSamples, { blockSize });
}

// The checks every Rendering must pass here: no fault recorded and no allocation counted.
void expectSound(const Rendering& rendering)
{
    EXPECT_EQ(rendering.faults, OutputFaults {});
    EXPECT_EQ(rendering.allocations, 0);
}

class HostBehaviour : public ::testing::Test
{
protected:
    // Message thread for the editor and the parameter tree's timer.
    juce::ScopedJuceInitialiser_GUI juce;
    // One play head shared by the instances of a test, so they see the same transport and tempo.
    TestPlayHead playHead;
};

class RatesAndBlockSizes : public HostBehaviour, public ::testing::WithParamInterface<double>
{
};

TEST_P(RatesAndBlockSizes, EveryBlockSizeGivesSoundOutputAndRepeatsAfterAPrepareAndReleaseCycle)
{
    const auto rate = GetParam();
    // At least 24576 samples, three of the largest blocks, or a tenth of a second when that is
    // longer: 38400 at 384000 Hz, but 24576 at 44100 Hz.
    const auto numSamples = juce::jmax(3 * 8192, static_cast<int>(rate / 10));

    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    applySettings(processor, shortPasses());

    // Release and a second prepare at the same rate and size must undo everything the first pass
    // changed, since the second pass has to match it sample for sample.
    for (const auto blockSize : blockSizes)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
        processor.prepareToPlay(rate, blockSize);
        const auto first = play(processor, numSamples, blockSize);
        processor.releaseResources();
        processor.prepareToPlay(rate, blockSize);
        const auto again = play(processor, numSamples, blockSize);

        expectSound(first);
        expectSound(again);
        EXPECT_TRUE(sameSamples(first.audio, again.audio));
    }
}

TEST_P(RatesAndBlockSizes, BlocksThatChangeSizeGiveWhatEvenBlocksGive)
{
    const auto rate = GetParam();
    const auto numSamples = juce::jmax(3 * 8192, static_cast<int>(rate / 10));

    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    applySettings(processor, shortPasses());

    // Blocks of 512 throughout give the reference the irregular sizes must match.
    processor.prepareToPlay(rate, 512);
    const auto even = play(processor, numSamples, 512);

    // Announced as 512 and then sent blocks of up to 8192, as some hosts do.
    processor.prepareToPlay(rate, 512);
    // Prepared again first so this pass starts from the same reset state as the even one; its
    // sizes include 0 and 8192, sixteen times what was announced.
    const auto varying = play(processor, 2, numSamples, varyingBlockSizes);

    // Announcing the largest size must not change the output either.
    processor.prepareToPlay(rate, 8192);
    const auto announced = play(processor, 2, numSamples, varyingBlockSizes);

    expectSound(even);
    expectSound(varying);
    expectSound(announced);
    EXPECT_TRUE(sameSamples(even.audio, varying.audio));
    EXPECT_TRUE(sameSamples(even.audio, announced.audio));
}

// Names each instantiation by its rate as a whole number, e.g. 192000Hz.
INSTANTIATE_TEST_SUITE_P(HostBehaviour, RatesAndBlockSizes, ::testing::ValuesIn(sampleRates),
                         [](const auto& rate) { return std::to_string(static_cast<int>(rate.param)) + "Hz"; });

TEST_F(HostBehaviour, PrepareAndReleaseInAnyOrderKeepTheOutputSoundAndRepeatable)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    applySettings(processor, shortPasses());

    processor.prepareToPlay(48000.0, 512);
    // The output every later pass at 48000 Hz in blocks of 512 must repeat.
    const auto reference = play(processor, 24000, 512);

    for (auto cycle = 0; cycle < 40; ++cycle)
    {
        SCOPED_TRACE(cycle);
        // Rate and block size step through their lists at different strides: cycle 1 uses 22050 Hz
        // with blocks of 64, cycle 2 uses 44100 Hz with blocks of 1024.
        const auto rate = sampleRates[static_cast<size_t>(cycle) % std::size(sampleRates)];
        const auto blockSize = blockSizes[static_cast<size_t>(cycle * 3) % std::size(blockSizes)];

        processor.prepareToPlay(rate, blockSize);
        // Two blocks at this rate and size, checked for sound output but not compared.
        expectSound(play(processor, 2 * blockSize, blockSize));

        // The release patterns overlap so that every pairing occurs: cycle 2 is prepared again
        // with no release between, cycle 1 is released twice, and cycles 0 and 5 play on after a
        // release.
        if (cycle % 3 != 2)
            processor.releaseResources();

        if (cycle % 4 == 1)
            processor.releaseResources();

        // Some hosts keep calling processBlock after releasing.
        if (cycle % 5 == 0)
            expectSound(play(processor, 4096, 1024));
    }

    // Released twice and prepared as at the start, so the 40 cycles must have left nothing that
    // changes the output.
    processor.releaseResources();
    processor.releaseResources();
    processor.prepareToPlay(48000.0, 512);
    const auto again = play(processor, 24000, 512);

    expectSound(reference);
    expectSound(again);
    EXPECT_TRUE(sameSamples(reference.audio, again.audio));

    // And a fresh instance with the same settings plays the same.
    FlyvaneAudioProcessor fresh;
    fresh.setPlayHead(&playHead);
    applySettings(fresh, shortPasses());
    fresh.prepareToPlay(48000.0, 512);
    // A new instance with the same settings must match too, so the reference depends only on
    // settings, rate and block size.
    EXPECT_TRUE(sameSamples(reference.audio, play(fresh, 24000, 512).audio));
}

TEST_F(HostBehaviour, ProcessingBeforeAnyPrepareAndAfterReleaseIsSound)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    // No prepareToPlay yet, with sizes up to 8192 and empty blocks.
    expectSound(play(processor, 2, 20000, varyingBlockSizes));

    processor.prepareToPlay(44100.0, 256);
    // A second release with nothing prepared must also leave processBlock working.
    processor.releaseResources();
    processor.releaseResources();
    expectSound(play(processor, 2, 20000, varyingBlockSizes));
}

// Every parameter moves between sub-blocks of 32 samples, as hosts with sample-accurate
// automation split their blocks.
Rendering playAutomated(FlyvaneAudioProcessor& processor, int numSamples)
{
    const auto& parameters = processor.getParameters();

    // Parameter i is set to 0.5 + 0.5 sin(0.013 × block × (i + 1)), always within 0 to 1 and a
    // function of the block index alone, so two runs set the same values; at block 100 parameter 0
    // is at 0.5 + 0.5 sin 1.3 ≈ 0.98.
    return play(processor, 2, numSamples, { 32 },
                [&](int block)
                {
                    for (auto i = 0; i < parameters.size(); ++i)
                    {
                        const auto phase = 0.013f * static_cast<float>(block * (i + 1));
                        parameters[i]->setValueNotifyingHost(0.5f + 0.5f * std::sin(phase));
                    }
                });
}

// Puts every parameter back to its default, so a second automated run starts from the values a new
// instance's first run had.
void resetToDefaults(FlyvaneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
}

TEST_F(HostBehaviour, AutomationInSubBlocksOf32SamplesIsSoundAndRepeatable)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);

    processor.prepareToPlay(44100.0, 512);
    const auto first = playAutomated(processor, 44100);
    // The automated values must have stayed within each parameter's range.
    EXPECT_TRUE(parametersOutOfRange(processor).isEmpty());

    processor.releaseResources();
    resetToDefaults(processor);
    processor.prepareToPlay(44100.0, 512);
    const auto again = playAutomated(processor, 44100);

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));
}

TEST_F(HostBehaviour, AutomationOnTheAudioThreadAllocatesNothingWithoutAnEditor)
{
    FlyvaneAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    const auto& parameters = processor.getParameters();
    long allocations = 0;

    // Cycles through the parameters with the values 0, 1/6 … 1; only the setValueNotifyingHost
    // call is counted, and no editor is open to listen.
    for (auto n = 0; n < 1000; ++n)
    {
        const ScopedAllocationCounting counting;
        parameters[n % parameters.size()]->setValueNotifyingHost(static_cast<float>(n % 7) / 6.0f);
        allocations += counting.count();
    }

    EXPECT_EQ(allocations, 0);
}

TEST_F(HostBehaviour, TransportTogglingOnEveryBlockIsSoundAndRepeatable)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    applySettings(processor, shortPasses());
    // The transport plays on even blocks and stops on odd ones; the sizes include 200, over the 64
    // announced.
    const auto toggle = [this](int block) { playHead.isPlaying = block % 2 == 0; };

    processor.prepareToPlay(44100.0, 64);
    const auto first = play(processor, 2, 44100, { 64, 63, 1, 200 }, toggle);
    processor.releaseResources();
    processor.prepareToPlay(44100.0, 64);
    const auto again = play(processor, 2, 44100, { 64, 63, 1, 200 }, toggle);

    expectSound(first);
    expectSound(again);
    EXPECT_TRUE(sameSamples(first.audio, again.audio));
}

// An audio thread that plays the processor until told to stop, keeping what it found.
class AudioThread
{
public:
    // The thread starts in the member initialiser and runs at once; it is declared last, so
    // running, blocks and found are constructed before run touches them.
    AudioThread(FlyvaneAudioProcessor& p, int blockSize) : processor(p), thread([this, blockSize] { run(blockSize); })
    {
    }

    // Joins when the test did not stop the thread, for instance after a failed ASSERT, since
    // destroying a joinable std::thread ends the program.
    ~AudioThread()
    {
        if (thread.joinable())
            stop();
    }

    // found is moved out only after the join, once the audio thread can no longer write it.
    Rendering stop()
    {
        running = false;
        thread.join();
        return std::move(found);
    }

    int blocksPlayed() const
    {
        return blocks;
    }

private:
    // Uses its own play head and sets none at the end, so the processor keeps no pointer to this
    // local play head once run returns.
    void run(int blockSize)
    {
        TestSignal signal(9);
        TestPlayHead playHead;
        processor.setPlayHead(&playHead);
        // One buffer sized to the processor's output channels, refilled with the test signal
        // before each block.
        juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            // Stops the transport for one block in each 200, at 199, 399 and so on.
            playHead.isPlaying = blocks % 200 != 199;
            signal.fill(buffer);

            {
                const ScopedAllocationCounting counting;
                processor.processBlock(buffer, midi);
                found.allocations += counting.count();
            }

            found.faults.check(buffer);
            ++blocks;
            std::this_thread::yield();
        }

        processor.setPlayHead(nullptr);
    }

    FlyvaneAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    Rendering found;
    std::thread thread;
};

void waitForBlocks(const AudioThread& audio, int count)
{
    // Counts from the blocks played at the call; while waiting it runs the message loop 1 ms at a
    // time, so timers and editor work on the message thread go on.
    const auto target = audio.blocksPlayed() + count;
    while (audio.blocksPlayed() < target)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

TEST_F(HostBehaviour, TheEditorOpensAndClosesWhileAudioProcesses)
{
    FlyvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    AudioThread audio(processor, 256);

    // A few long openings with the window on screen and repainting, then 100 quick ones.
    for (auto opening = 0; opening < 105; ++opening)
    {
        // The editor is owned here; once it is reset the processor must report no active editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);

        // The first five stay on screen for 200 ms of message loop; the rest close as soon as one
        // more audio block has played.
        if (opening < 5)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        else
            waitForBlocks(audio, 1);

        editor.reset();
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }

    // Ten more blocks after the last closing before the thread's findings are checked.
    waitForBlocks(audio, 10);
    expectSound(audio.stop());
}

// Sixteen different settings, one per instance.
Settings settingsOfInstance(int i)
{
    // Each value steps with i: instance 3 gets angle 67.5, speedSync 0, speedBpm 3, speedFree 350,
    // vol 18, mix 85, input -5 and output 5.
    return { { angleID, 22.5f * static_cast<float>(i) }, { speedSyncID, i % 2 == 0 ? 1.0f : 0.0f },
             { speedBpmID, static_cast<float>(i) },      { speedFreeID, 200.0f + 50.0f * static_cast<float>(i) },
             { volID, 6.0f * static_cast<float>(i) },    { mixID, 100.0f - 5.0f * static_cast<float>(i) },
             { inputID, static_cast<float>(i - 8) },     { outputID, static_cast<float>(8 - i) } };
}

TEST_F(HostBehaviour, SixteenInstancesAtOncePlayAsEachWouldAlone)
{
    constexpr int numInstances = 16, numSamples = 48000;
    std::vector<std::unique_ptr<FlyvaneAudioProcessor>> instances;
    // Each instance has its own play head, so none is shared between the two threads.
    std::vector<TestPlayHead> playHeads(numInstances);

    for (auto i = 0; i < numInstances; ++i)
    {
        instances.push_back(std::make_unique<FlyvaneAudioProcessor>());
        instances.back()->setPlayHead(&playHeads[static_cast<size_t>(i)]);
        applySettings(*instances.back(), settingsOfInstance(i));
        instances.back()->prepareToPlay(48000.0, 256);
    }

    // Two audio threads, each playing eight instances block by block in turn.
    std::vector<Rendering> together(numInstances);
    // Plays instances first, first + 2 … on one thread, so each instance is touched by one thread
    // only; together is sized beforehand, so the threads write distinct elements of a vector that
    // never grows.
    const auto playHalf = [&](int first)
    {
        std::vector<juce::AudioBuffer<float>> buffers;
        for (auto i = first; i < numInstances; i += 2)
        {
            buffers.emplace_back(2, numSamples);
            // Every instance gets the same signal from seed 5 over all 48000 samples.
            TestSignal(5).fill(buffers.back());
        }

        juce::MidiBuffer midi;
        // Each view covers 256 samples from start, the last one the 128 left after 187 full
        // blocks.
        for (auto start = 0; start < numSamples; start += 256)
            for (auto i = first, k = 0; i < numInstances; i += 2, ++k)
            {
                auto& buffer = buffers[static_cast<size_t>(k)];
                juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, start,
                                              juce::jmin(256, numSamples - start));
                const ScopedAllocationCounting counting;
                instances[static_cast<size_t>(i)]->processBlock(view, midi);
                together[static_cast<size_t>(i)].allocations += counting.count();
            }

        for (auto i = first, k = 0; i < numInstances; i += 2, ++k)
        {
            together[static_cast<size_t>(i)].audio = std::move(buffers[static_cast<size_t>(k)]);
            together[static_cast<size_t>(i)].faults.check(together[static_cast<size_t>(i)].audio);
        }
    };

    // One thread for the even indices, one for the odd.
    std::thread even(playHalf, 0), odd(playHalf, 1);
    even.join();
    odd.join();

    // Each instance is compared with a new one playing alone with the same settings, rate and
    // block size.
    for (auto i = 0; i < numInstances; ++i)
    {
        SCOPED_TRACE(i);
        FlyvaneAudioProcessor alone;
        TestPlayHead ownPlayHead;
        alone.setPlayHead(&ownPlayHead);
        applySettings(alone, settingsOfInstance(i));
        alone.prepareToPlay(48000.0, 256);

        expectSound(together[static_cast<size_t>(i)]);
        EXPECT_TRUE(sameSamples(together[static_cast<size_t>(i)].audio, play(alone, numSamples, 256).audio));
    }
}

TEST_F(HostBehaviour, AnInstanceCreatedAndDestroyed100TimesLeavesNothingBehind)
{
    for (auto i = 0; i < 100; ++i)
    {
        auto processor = std::make_unique<FlyvaneAudioProcessor>();
        processor->setPlayHead(&playHead);
        // Rates cycle through the list, so each of the eight is used 12 or 13 times.
        processor->prepareToPlay(sampleRates[static_cast<size_t>(i) % std::size(sampleRates)], 512);
        expectSound(play(*processor, 2048, 512));

        juce::MemoryBlock state;
        processor->getStateInformation(state);
        // The instance's own state is saved and restored before it goes.
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        // Every tenth with its editor open when it goes.
        if (i % 10 == 0)
        {
            // Every tenth instance shows its editor for 20 ms of message loop.
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            editor->setVisible(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }

        processor->releaseResources();
        processor.reset();
    }
}

TEST_F(HostBehaviour, StateRestoredFromABackgroundThreadWhileAudioProcesses)
{
    FlyvaneAudioProcessor processor;
    processor.prepareToPlay(44100.0, 128);

    // Two distinct states, from settings 3 and 12, are captured before the audio thread starts.
    applySettings(processor, settingsOfInstance(3));
    juce::MemoryBlock first;
    processor.getStateInformation(first);
    applySettings(processor, settingsOfInstance(12));
    juce::MemoryBlock second;
    processor.getStateInformation(second);

    AudioThread audio(processor, 128);
    juce::StringArray outOfRange;
    std::atomic<bool> restoring { true };

    std::thread background(
        [&]
        {
            // 300 restores alternate second and first; the last, i = 299, is first, which the
            // final check expects.
            for (auto i = 0; i < 300; ++i)
            {
                const auto& state = i % 2 == 0 ? second : first;
                processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

                if (outOfRange.isEmpty())
                    outOfRange = parametersOutOfRange(processor);
            }

            restoring = false;
        });

    // The message thread keeps running its loop in 5 ms slices while the restores go on.
    while (restoring)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    background.join();
    waitForBlocks(audio, 10);
    expectSound(audio.stop());
    EXPECT_TRUE(outOfRange.isEmpty()) << outOfRange.joinIntoString(", ");

    // The last restore holds.
    juce::MemoryBlock now;
    processor.getStateInformation(now);
    EXPECT_EQ(now, first);
}

TEST_F(HostBehaviour, MonoAndStereoInstancesSideBySidePlayAsEachWouldAlone)
{
    // Same layout on input and output; each instance is prepared for 96000 Hz in blocks of 300.
    const auto makeInstance = [this](const juce::AudioChannelSet& channels)
    {
        auto processor = std::make_unique<FlyvaneAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(channels);
        layout.outputBuses.add(channels);
        EXPECT_TRUE(processor->setBusesLayout(layout));
        processor->setPlayHead(&playHead);
        applySettings(*processor, shortPasses());
        processor->prepareToPlay(96000.0, 300);
        return processor;
    };

    auto mono = makeInstance(juce::AudioChannelSet::mono());
    auto stereo = makeInstance(juce::AudioChannelSet::stereo());
    ASSERT_EQ(mono->getTotalNumOutputChannels(), 1);
    ASSERT_EQ(stereo->getTotalNumOutputChannels(), 2);

    // Interleaved block by block, as one host thread plays two tracks.
    constexpr int numSamples = 48000;
    Rendering monoTogether, stereoTogether;
    monoTogether.audio.setSize(1, numSamples);
    stereoTogether.audio.setSize(2, numSamples);
    TestSignal(5).fill(monoTogether.audio);
    TestSignal(5).fill(stereoTogether.audio);
    juce::MidiBuffer midi;

    // 48000 is 160 blocks of 300, so every view here is full length.
    for (auto start = 0; start < numSamples; start += 300)
        for (auto* r : { &monoTogether, &stereoTogether })
        {
            auto* processor = r == &monoTogether ? mono.get() : stereo.get();
            // Two slots fit the stereo buffer; the mono one fills only the first. The pointers
            // already start at start, so the view needs no offset.
            float* channels[2] = {};
            for (auto c = 0; c < r->audio.getNumChannels(); ++c)
                channels[c] = r->audio.getWritePointer(c, start);
            juce::AudioBuffer<float> view(channels, r->audio.getNumChannels(), juce::jmin(300, numSamples - start));
            const ScopedAllocationCounting counting;
            processor->processBlock(view, midi);
            r->allocations += counting.count();
        }

    monoTogether.faults.check(monoTogether.audio);
    stereoTogether.faults.check(stereoTogether.audio);
    expectSound(monoTogether);
    expectSound(stereoTogether);

    // Fresh instances with the same layout and settings play alone for comparison.
    auto monoAlone = makeInstance(juce::AudioChannelSet::mono());
    auto stereoAlone = makeInstance(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(sameSamples(monoTogether.audio, play(*monoAlone, 1, numSamples, { 300 }).audio));
    EXPECT_TRUE(sameSamples(stereoTogether.audio, play(*stereoAlone, 2, numSamples, { 300 }).audio));
}
} // namespace

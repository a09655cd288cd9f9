// Counts every heap allocation that processBlock makes, through operator new and the malloc
// family (or the sanitizer's allocation hook), and shows that there are none.

#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
// The play head is handed to each processor, and allocations sums the counts from every counted
// processBlock call.
class Allocation : public ::testing::Test
{
protected:
    // Processes blocks of many sizes, with the transport, the tempo, the song position and the
    // parameters (the start mode and "fly" among them) changing between them, and note-ons in
    // some blocks; only the processBlock calls are counted.
    void processManyBlocks(FlyvaneAudioProcessor& processor, int numBlocks, int numChannels = 2)
    {
        // Cycles every twelve blocks, including zero, one, sizes above the prepared 512, and the
        // storage's full 65536.
        const int sizes[] = { 512, 1, 7, 0, 333, 513, 4096, 64, 1024, 65536, 2, 9000 };
        // Zero, negative, NaN and huge tempi, each held for nine blocks.
        const double tempi[] = { 120.0, 140.0, 0.0, -1.0, std::nan(""), 1.0e9, 60.0, 97.3 };
        const juce::String ids[] = { angleID, speedBpmID, speedFreeID, speedSyncID, volID,     pitchID,
                                     verbID,  inputID,    mixID,       outputID,    startID,   flyID,
                                     pathID,  spaceID,    distanceID,  heightID,    triggerID, thresholdID };
        juce::Random random(42);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> storage(numChannels, 65536);

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto size = sizes[static_cast<size_t>(block) % std::size(sizes)];
            // Playing for fifteen blocks, then stopped for five: blocks 15 to 19 of every twenty.
            playHead.isPlaying = (block / 5) % 4 != 3;
            // The position goes missing at blocks 13, 110, 207 and so on.
            playHead.hasPosition = block % 97 != 13;
            playHead.bpm =
                block % 11 == 7 ? std::optional<double>() : tempi[static_cast<size_t>(block / 9) % std::size(tempi)];

            playHead.ppqPosition = block % 13 == 5 ? std::optional<double>() : block * 0.37;
            // Negative early on: block 0 gives -50000, and block 6 is the first positive one, at
            // 4000.
            playHead.timeInSamples = block % 17 == 3 ? std::optional<juce::int64>() : block * 9000 - 50000;
            midi.clear();

            // Note-ons preallocated by the host's buffer: the plug-in only reads them.
            for (int note = 0; note < block % 4 && size > 0; ++note)
                midi.addEvent(juce::MidiMessage::noteOn(1 + note, 60, 0.5f), random.nextInt(size));

            // On every third block, one randomly chosen parameter takes a random value before
            // counting starts, so its notifications aren't counted.
            if (block % 3 == 0)
            {
                auto* parameter = processor.apvts.getParameter(
                    ids[static_cast<size_t>(random.nextInt(static_cast<int>(std::size(ids))))]);
                parameter->setValueNotifyingHost(random.nextFloat());
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < size; ++i)
                    storage.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

            // The buffer points into storage's channels and is built before counting starts, so
            // constructing it never adds to the count.
            juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), numChannels, size);

            // Counting covers only the processBlock call and ends when this object is destroyed at
            // the end of the iteration.
            const flyvane::test::ScopedAllocationCounting counting;
            processor.processBlock(buffer, midi);
            allocations += counting.count();
        }
    }

    // Kept alive for the whole fixture, since the processors are created under it.
    juce::ScopedJuceInitialiser_GUI juce;
    flyvane::test::TestPlayHead playHead;
    long allocations = 0;
};

// Only the new and the malloc on this thread must be counted, giving two; the other thread's new,
// made while counting is live, must add nothing.
TEST(AllocationCounter, SeesThisThreadsNewAndMallocOnly)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other(
        [&]
        {
            while (!go)
                std::this_thread::yield();

            delete new int(4);
            done = true;
        });

    {
        const flyvane::test::ScopedAllocationCounting counting;
        // volatile keeps each allocation and its release from being optimised away.
        auto* volatile p = new int(3);
        delete p;
        void* volatile q = std::malloc(24);
        std::free(q);
        go = true;

        // Waits until the other thread has allocated inside the counting scope.
        while (!done)
            std::this_thread::yield();

        EXPECT_EQ(counting.count(), 2);
    }

    other.join();
}

TEST_F(Allocation, ProcessBlockNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 512);

    // 5000 blocks run through many combinations of the cycles above.
    processManyBlocks(processor, 5000);
    EXPECT_EQ(allocations, 0);
}

// Every output layout, with the course, the space and the renderer switching between blocks.
TEST_F(Allocation, ProcessBlockNeverAllocatesInAnyLayout)
{
    using Set = juce::AudioChannelSet;

    // Mono, 7.1.4 with 12 channels, third-order Ambisonics with 16, and 5.1 with 6.
    for (const auto& out : { Set::mono(), Set::create7point1point4(), Set::ambisonic(3), Set::create5point1() })
    {
        SCOPED_TRACE(out.getDescription().toStdString());
        FlyvaneAudioProcessor processor;
        auto layout = processor.getBusesLayout();
        // Mono output gets mono input; every other layout gets stereo input.
        layout.getChannelSet(true, 0) = out == Set::mono() ? Set::mono() : Set::stereo();
        layout.getChannelSet(false, 0) = out;
        ASSERT_TRUE(processor.setBusesLayout(layout));
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(48000.0, 512);
        // Reset so each layout's count is checked on its own.
        allocations = 0;

        // Passing the output channel count makes the storage and the buffer cover every output
        // channel.
        processManyBlocks(processor, 1500, processor.getTotalNumOutputChannels());
        EXPECT_EQ(allocations, 0);
    }
}

TEST_F(Allocation, ProcessBlockBeforeAnyPreparationNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);

    // No prepareToPlay is called before these blocks.
    processManyBlocks(processor, 1000);
    EXPECT_EQ(allocations, 0);
}

TEST_F(Allocation, ProcessBlockAfterABadPreparationNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    // A zero sample rate and a zero block size.
    processor.prepareToPlay(0.0, 0);

    processManyBlocks(processor, 1000);
    EXPECT_EQ(allocations, 0);
}
} // namespace

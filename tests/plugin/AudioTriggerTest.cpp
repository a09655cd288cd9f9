// Cues from the audio itself: hits in the input or in the sidechain start passes at their own
// sample, in "Cue" with "trigger" at Audio; nothing else changes.

#include "AllocationCounter.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using flyvane::test::setParameters;

constexpr double rate = 48000.0;
constexpr int passFrames = 9600; // 200 ms passes

std::vector<float> hitsAt(const std::vector<int>& frames, int length)
{
    std::vector<float> signal(static_cast<size_t>(length), 0.0f);

    for (const auto at : frames)
        for (int i = 0; i < 2400 && at + i < length; ++i)
            signal[static_cast<size_t>(at + i)] +=
                0.5f * std::exp(-static_cast<float>(i) / 300.0f) * std::sin(static_cast<float>(i) * 0.2f + 1.0f);

    return signal;
}

// A steady tone at toneDb dBFS (none below -100), with bursts of 50 ms at hitDb dBFS laid over it at
// the given frames; both sines, so their peaks are their levels.
std::vector<float> hitsOnATone(const std::vector<int>& frames, float hitDb, float toneDb, int length)
{
    const auto gainOf = [](float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; };
    std::vector<float> signal(static_cast<size_t>(length));

    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t>(i)] = gainOf(toneDb) * std::sin(static_cast<float>(i) * 0.05f);

    for (const auto at : frames)
        for (int i = 0; i < 2400 && at + i < length; ++i)
            signal[static_cast<size_t>(at + i)] = gainOf(hitDb) * std::sin(static_cast<float>(i) * 0.2f + 1.0f);

    return signal;
}

class AudioTrigger : public ::testing::Test
{
protected:
    AudioTrigger()
    {
        processor.setPlayHead(&playHead);
        setParameters(processor, { { startID, 2.0f },
                                   { triggerID, 1.0f },
                                   { speedSyncID, 0.0f },
                                   { speedFreeID, 200.0f },
                                   { pitchID, 0.0f },
                                   { verbID, 0.0f } });
    }

    void useSidechain(bool on)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference(1) = on ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE(processor.setBusesLayout(layout));
    }

    // The frames at which passes started, playing the main input and the sidechain's in blocks of
    // the given size; the pass counter reads 1 after a pass's first frame.
    std::vector<int> passStarts(const std::vector<float>& input, const std::vector<float>& sidechain, int blockSize)
    {
        processor.prepareToPlay(rate, blockSize);
        const auto channels = processor.getTotalNumInputChannels();
        std::vector<int> starts;

        for (int start = 0; start < static_cast<int>(input.size()); start += blockSize)
        {
            const auto count = std::min(blockSize, static_cast<int>(input.size()) - start);
            juce::AudioBuffer<float> block(channels, count);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    block.setSample(c, i, (c < 2 ? input : sidechain)[static_cast<size_t>(start + i)]);

            juce::MidiBuffer midi;
            {
                const flyvane::test::ScopedAllocationCounting counting;
                processor.processBlock(block, midi);
                allocations += counting.count();
            }

            if (const auto n = processor.engine().pass().position.load(); n > 0 && n <= count)
                starts.push_back(start + count - n);
        }

        return starts;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;
    long allocations = 0;
};

TEST_F(AudioTrigger, HitsInTheInputStartPassesWhereTheyAre)
{
    const std::vector<int> hits { 3000, 17000, 30011, 52000 };
    const auto input = hitsAt(hits, 70000);
    const std::vector<float> silence(input.size(), 0.0f);

    for (const auto blockSize : { 1, 64, 512 })
    {
        SCOPED_TRACE(blockSize);
        const auto starts = passStarts(input, silence, blockSize);
        ASSERT_EQ(starts.size(), hits.size());

        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_GE(starts[k], hits[k]);
            EXPECT_LE(starts[k], hits[k] + 16);
        }
    }

    EXPECT_EQ(allocations, 0);
}

TEST_F(AudioTrigger, TheSidechainCuesInsteadOfTheInputWhenTheHostFeedsIt)
{
    const auto input = hitsAt({ 5000, 40000 }, 60000);
    const auto sidechain = hitsAt({ 20000 }, 60000);

    useSidechain(true);
    EXPECT_EQ(passStarts(input, sidechain, 256), (std::vector<int> { 20000 }));

    useSidechain(false);
    EXPECT_EQ(passStarts(input, sidechain, 256), (std::vector<int> { 5000, 40000 }));
    EXPECT_EQ(allocations, 0);
}

TEST_F(AudioTrigger, OnlyCueListensAndOnlyWithAudioChosen)
{
    const auto input = hitsAt({ 5000, 40000 }, 60000);
    const std::vector<float> silence(input.size(), 0.0f);

    setParameters(processor, { { triggerID, 0.0f } });
    EXPECT_TRUE(passStarts(input, silence, 256).empty()) << "MIDI/Fly: hits cue nothing";

    setParameters(processor, { { triggerID, 1.0f }, { startID, 0.0f } });
    const auto loop = passStarts(input, silence, 256);
    EXPECT_EQ(loop.front(), 0) << "Loop runs from the transport's start, hits or not";
    EXPECT_EQ(loop.size(), 7u);
}

TEST_F(AudioTrigger, TheThresholdDecidesWhatIsAHit)
{
    const auto input = hitsAt({ 5000 }, 20000); // peaks at about -7 dBFS

    setParameters(processor, { { thresholdID, -3.0f } });
    const std::vector<float> silence(input.size(), 0.0f);
    EXPECT_TRUE(passStarts(input, silence, 256).empty());

    setParameters(processor, { { thresholdID, -12.0f } });
    EXPECT_EQ(passStarts(input, silence, 256), (std::vector<int> { 5000 }));
}

// The threshold is the level a host's meter shows at the input, moved by "input": the detector
// listens after the input's gain and before its clipper, whose small-signal gain would otherwise
// lift every hit by 3.5 dB. Hits 2 dB under the threshold start no pass, 2 dB over one each; a tone
// under the hits re-arms the detector between them only when it lies more than 6 dB under the
// threshold after the gain.
TEST_F(AudioTrigger, TheThresholdIsTheInputLevelAfterTheInputGain)
{
    struct Case
    {
        const char* name;
        float inputDb, hitDb, toneDb;
        size_t passes;
    };

    const std::vector<int> hits { 5000, 25000, 45000 };
    const Case cases[] = {
        { "hits 2 dB under", 0.0f, -26.0f, -120.0f, 0 },
        { "hits 2 dB over", 0.0f, -22.0f, -120.0f, 3 },
        { "hits 2 dB under after +6 dB in", 6.0f, -32.0f, -120.0f, 0 },
        { "hits 2 dB over after +6 dB in", 6.0f, -28.0f, -120.0f, 3 },
        { "on a -32 dBFS tone", 0.0f, -12.0f, -32.0f, 3 },
        { "on a -34 dBFS tone", 0.0f, -12.0f, -34.0f, 3 },
        { "on a -32 dBFS tone after +6 dB in", 6.0f, -12.0f, -32.0f, 1 },
        { "on a -34 dBFS tone after +6 dB in", 6.0f, -12.0f, -34.0f, 1 },
        { "on a -40 dBFS tone after +6 dB in", 6.0f, -12.0f, -40.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParameters(processor, { { thresholdID, -24.0f }, { inputID, c.inputDb } });
        const auto input = hitsOnATone(hits, c.hitDb, c.toneDb, 65000);
        EXPECT_EQ(passStarts(input, std::vector<float>(input.size(), 0.0f), 256).size(), c.passes);
    }
}
} // namespace

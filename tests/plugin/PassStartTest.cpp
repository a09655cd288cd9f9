#include "AllocationCounter.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using flyvane::test::setParameter;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int quarterNote = 13; // note values: "1/4"
constexpr int eighthNote = 10;  // "1/8": 12,000 frames at 120 BPM and 48 kHz
constexpr float input = 0.5f;

enum Start
{
    loop = 0,
    bars = 1,
    cue = 2
};

// The moving signal alone (Mix 100, Pitch and Verb 0, Vol 100) of a steady input, so that each
// frame's output is the pass's gain there: exactly 0 at a pass's first frame and between passes
// on cue, above 0 everywhere else.
class PassStarts : public ::testing::Test
{
protected:
    PassStarts()
    {
        for (const auto& [id, value] : { std::pair { pitchID, 0.0f }, std::pair { verbID, 0.0f },
                                         std::pair { volID, 100.0f }, std::pair { mixID, 100.0f } })
            setParameter(processor, id, value);

        processor.setPlayHead(&playHead);
        processor.prepareToPlay(rate, blockSize);
    }

    void setStart(Start mode)
    {
        setParameter(processor, startID, static_cast<float>(mode));
    }

    // Plays blocks of the steady input from the play head's position on, moving it along at its
    // tempo, and returns the left channel of all of them.
    std::vector<float> play(int numFrames, const std::vector<int>& notes = {}, int size = blockSize)
    {
        std::vector<float> out;

        for (int done = 0; done < numFrames; done += size)
        {
            const auto count = std::min(size, numFrames - done);
            juce::AudioBuffer<float> block(2, count);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    block.setSample(c, i, sineHz > 0.0 ? input * static_cast<float>(std::sin(phase(i))) : input);

            juce::MidiBuffer midi;

            for (const auto note : notes)
                if (note >= done && note < done + count)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), note - done);

            {
                const flyvane::test::ScopedAllocationCounting counting;
                processor.processBlock(block, midi);
                allocations += counting.count();
            }

            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + count);
            advance(count);
            framesPlayed += count;
        }

        return out;
    }

    void advance(int frames)
    {
        const auto beats = static_cast<double>(frames) * *playHead.bpm / 60.0 / rate;

        if (playHead.ppqPosition)
            playHead.ppqPosition = *playHead.ppqPosition + beats;

        if (playHead.timeInSamples)
            playHead.timeInSamples = *playHead.timeInSamples + frames;
    }

    // The frames at which a pass starts: the output is 0 there and not at the frame before.
    static std::vector<int> passStarts(const std::vector<float>& out)
    {
        std::vector<int> starts;

        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] == 0.0f && (i == 0 || out[i - 1] != 0.0f))
                starts.push_back(static_cast<int>(i));

        return starts;
    }

    // The largest step from one frame to the next: a click shows as a step near the full level.
    static float largestStep(const std::vector<float>& out, size_t from = 0)
    {
        auto largest = 0.0f;

        for (auto i = std::max<size_t>(from, 1); i < out.size(); ++i)
            largest = std::max(largest, std::abs(out[i] - out[i - 1]));

        return largest;
    }

    double phase(int i) const
    {
        return 2.0 * juce::MathConstants<double>::pi * sineHz * static_cast<double>(framesPlayed + i) / rate;
    }

    // A sine input instead of the steady one, for the tests of clicks: a jump in the Doppler's
    // delay, which a steady input would hide, shows as a step in a sine.
    void playSine(double hz, float pitch, float verb)
    {
        sineHz = hz;
        setParameter(processor, pitchID, pitch);
        setParameter(processor, verbID, verb);
        processor.prepareToPlay(rate, blockSize);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;
    long allocations = 0;
    double sineHz = 0.0;
    juce::int64 framesPlayed = 0;
};

// The steps the pass's own fades and ramps take in one frame; anything much larger is a click.
constexpr float smoothStep = 0.01f;

TEST_F(PassStarts, BarsPutsThePassBoundariesOnTheBeats)
{
    struct Case
    {
        const char* label;
        bool sync;
        double ppq;
        std::optional<juce::int64> time;
        std::vector<int> expectedStarts;
    };
    // Quarter-note passes at 120 BPM and 48 kHz last 24,000 frames; free passes of 500 ms too.
    const Case cases[] = {
        { "from beat 1.5, the first boundary at beat 2", true, 1.5, std::nullopt, { 12000, 36000 } },
        { "from a bar line", true, 4.0, std::nullopt, { 0, 24000 } },
        { "free passes from the song's frame 10,000", false, 0.0, 10000, { 14000, 38000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        setStart(bars);
        setParameter(processor, speedSyncID, c.sync ? 1.0f : 0.0f);
        setParameter(processor, speedBpmID, quarterNote);
        setParameter(processor, speedFreeID, 500.0f);
        playHead.ppqPosition = c.ppq;
        playHead.timeInSamples = c.time;
        processor.prepareToPlay(rate, blockSize);

        EXPECT_EQ(passStarts(play(48000)), c.expectedStarts);
    }
}

TEST_F(PassStarts, BarsFollowsALoopJumpAndATempoChangeInTheBlockWhereTheyHappen)
{
    setStart(bars);
    setParameter(processor, speedBpmID, quarterNote);
    playHead.ppqPosition = 6.0;
    play(24000 + 128);

    // The host loops from beat 8 back to beat 0: the pass starts over there.
    playHead.ppqPosition = 0.0;
    play(blockSize);
    EXPECT_EQ(processor.engine().pass().position.load(), blockSize);
    EXPECT_EQ(processor.engine().pass().length.load(), 24000);

    // At 90 BPM a quarter note lasts 32,000 frames, and the boundaries stay on the beats.
    playHead.ppqPosition = 3.5;
    playHead.bpm = 90.0;
    const auto out = play(64000);
    EXPECT_EQ(passStarts(out), (std::vector<int> { 16000, 48000 }));
    EXPECT_EQ(processor.engine().pass().length.load(), 32000);
}

struct CueSetting
{
    float pitch, verb;
};

// The jumps below would step by nearly the full level, or jump the Doppler's delay, without the
// crossfade; with it, no step is larger than the largest one the same settings give without a
// jump, and a little.
const CueSetting cueSettings[] = { { 0.0f, 0.0f }, { 100.0f, 0.0f }, { 50.0f, 50.0f }, { 100.0f, 100.0f } };

TEST_F(PassStarts, AJumpInTheSongFadesTheOldPlaceOutWhileTheNewOneFadesIn)
{
    setStart(bars);
    setParameter(processor, speedBpmID, quarterNote);
    setParameter(processor, angleID, 90.0f);

    for (const auto& c : cueSettings)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", verb " << c.verb);
        const auto render = [&](double jumpTo)
        {
            playSine(110.0, c.pitch, c.verb);
            playHead.ppqPosition = 0.2;
            auto out = play(blockSize * 8);
            playHead.ppqPosition = jumpTo;
            const auto after = play(blockSize * 8);
            out.insert(out.end(), after.begin(), after.end());
            return out;
        };

        const auto steady = render(0.2 + 8.0 * blockSize / 24000.0);
        const auto jumped = render(10.05);
        EXPECT_LT(largestStep(jumped), 1.5f * largestStep(steady));
        EXPECT_EQ(processor.engine().pass().position.load(), static_cast<int>(0.05 * 24000) + blockSize * 8);
    }
}

TEST_F(PassStarts, ASecondCueRestartsThePassWithoutAClick)
{
    setStart(cue);
    setParameter(processor, speedBpmID, eighthNote);
    setParameter(processor, angleID, 90.0f);
    const auto first = 700, second = first + 3600; // 0.3 passes later

    for (const auto& c : cueSettings)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", verb " << c.verb);
        playSine(110.0, c.pitch, c.verb);
        const auto once = play(30000, { first });
        playSine(110.0, c.pitch, c.verb);
        const auto twice = play(30000, { first, second });

        EXPECT_LT(largestStep(twice), 1.5f * largestStep(once));

        // Without the reverb's tail, the second pass runs its whole length and then falls silent.
        if (c.verb == 0.0f)
        {
            EXPECT_NE(twice[static_cast<size_t>(second + 11000)], 0.0f);
            EXPECT_EQ(twice[static_cast<size_t>(second + 12000 + 100)], 0.0f);
        }
    }
}

TEST_F(PassStarts, BarsWithoutASongPositionOrWithTheTransportStoppedIsLoop)
{
    const auto render = [this](Start mode, bool playing)
    {
        processor.prepareToPlay(rate, blockSize);
        setStart(mode);
        playHead.isPlaying = playing;
        return play(30000);
    };

    playHead.ppqPosition.reset();
    playHead.timeInSamples.reset();
    EXPECT_EQ(render(bars, true), render(loop, true));

    playHead.ppqPosition = 5.25;
    EXPECT_EQ(render(bars, false), render(loop, false));
}

TEST_F(PassStarts, CueRunsOnePassFromTheNoteAndIsSilentBeforeAndAfter)
{
    setStart(cue);
    setParameter(processor, speedBpmID, eighthNote);
    const auto note = 1000;

    for (const auto playing : { true, false })
    {
        SCOPED_TRACE(playing ? "transport playing" : "transport stopped");
        playHead.isPlaying = playing;
        processor.prepareToPlay(rate, blockSize);
        const auto out = play(30000, { note });

        for (int i = 0; i <= note; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << "before the note, frame " << i;

        for (int i = note + 1; i < note + 12000; ++i)
            ASSERT_GT(out[static_cast<size_t>(i)], 0.0f) << "in the pass, frame " << i;

        for (int i = note + 12000; i < 30000; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << "after the pass, frame " << i;

        EXPECT_EQ(processor.engine().pass().position.load(), 0) << "no ring between passes";
    }
}

TEST_F(PassStarts, NotesInLongBlocksLandOnTheirFramesAndNothingAllocates)
{
    setStart(cue);
    setParameter(processor, speedBpmID, eighthNote);

    // The host announced 512 frames and sends 3,000: the note lies in the block's sixth slice.
    const auto out = play(15000, { 2600 }, 3000);
    EXPECT_EQ(allocations, 0);

    EXPECT_EQ(passStarts(out), (std::vector<int> { 0, 2600 + 12000 }));
    EXPECT_GT(out[2601], 0.0f);
    EXPECT_EQ(out[2600], 0.0f);
}

TEST_F(PassStarts, LoopIgnoresNotesAndRunsAsBefore)
{
    const auto withoutNotes = play(30000);
    processor.prepareToPlay(rate, blockSize);
    EXPECT_EQ(play(30000, { 100, 5000, 20000 }), withoutNotes);
}
} // namespace

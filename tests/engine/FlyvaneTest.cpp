/*
 * Checks the pass engine's gain laws and its motion stage without a host. TestEngine holds a Pass
 * and its PassSettings and binds their fields to the names the checks use. A check sets fields,
 * optionally calls startPass, then runs motionStage on blocks of ones or noise. The pass clock,
 * the fades and the tempo persist in the Pass between calls, and several checks compare block-wise
 * and frame-wise runs bit for bit. The free functions levelGain, sideGains, phaseOf, tempoKey and
 * the LevelGains table are checked against worked numbers and a double-precision form of the level
 * law.
 */
#include "Channels.h"
#include "dsp/GainStages.h"
#include "passes/LevelLaw.h"
#include "passes/Pass.h"
#include "stereo/MotionStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using flyvane::Phase;
using flyvane::test::Channels;

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// A pass and its settings of their own, for driving the stage without an engine.
struct TestEngine
{
    // Rows of the note-value table the tests use.
    static constexpr int row64thTriplet = 0, rowEighth = 10, rowQuarter = 13, rowBar = 18, rowEightBars = 21;

    // At the default vol the level law is flat, so run's outputs show only the side and fade
    // gains.
    flyvane::PassSettings settings { 44100.0f, 45.0f, rowEighth, 500.0f, true, 100.0f };
    float& sampleRate { settings.sampleRate };
    float& angle { settings.angle };
    // speedBpm refers to the note-value row; the tempo itself is bpm below.
    int& speedBpm { settings.noteValue };
    float& speedFree { settings.speedFree };
    bool& speedSync { settings.speedSync };
    float& vol { settings.vol };
    flyvane::Pass voice;
    // The references let a check read and set the Pass's atomics directly. periodSamples is the
    // current pass length and periodCounter the frame within it.
    std::atomic<float>& bpm { voice.bpm };
    std::atomic<int>& periodSamples { voice.length };
    std::atomic<int>& periodCounter { voice.position };
    CrossFader& fadeInLeft { voice.fadeInLeft };
    CrossFader& fadeInRight { voice.fadeInRight };
    CrossFader& fadeOutLeft { voice.fadeOutLeft };
    CrossFader& fadeOutRight { voice.fadeOutRight };

    // Each fade carries its own rate, so setRate updates all four along with the settings so they
    // agree.
    void setRate(float rate)
    {
        sampleRate = rate;

        for (auto* fade : { &fadeInLeft, &fadeInRight, &fadeOutLeft, &fadeOutRight })
            fade->sampleRate = rate;
    }

    // Runs the stage over a block of ones and returns the block.
    Channels run(int numChannels, int numSamples, float hostTempo = 120.0f)
    {
        // Every input sample is 1, so each output sample equals the gain the stage applied at that
        // frame.
        Channels block(numChannels, numSamples, 1.0f);
        flyvane::motionStage(voice, settings, block.getArrayOfWritePointers(), numChannels, numSamples, hostTempo);
        return block;
    }
};

TEST(LevelLaw, RunsFromTheDepthToUnityAtMidPass)
{
    struct Case
    {
        float vol;
        int passLength, n;
        float expected;
    };
    // For a pass of 22050 frames Hi is 11025, where the gain is exactly 1. At the last frame the
    // exponent is back to 11024/11025 of the depth.
    const Case cases[] = {
        { 0.0f, 11025, 0, std::pow(10.0f, -1.6f) }, // -32 dB at the pass start
        { 0.0f, 22050, 11025, 1.0f },               // even pass: exactly unity at n = Hi
        { 0.0f, 22050, 22049, std::pow(10.0f, -1.6f * 11024.0f / 11025.0f) },
        { 50.0f, 11025, 0, std::pow(10.0f, -0.8f) }, // -16 dB
        { 100.0f, 11025, 0, 1.0f },
        { 100.0f, 11025, 5512, 1.0f },
        { 100.0f, 11025, 11024, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(flyvane::levelGain(c.n, c.passLength, flyvane::depthDb(c.vol)), c.expected)
            << "vol " << c.vol << ", pass " << c.passLength << ", n " << c.n;
}

TEST(LevelLaw, OddPassesOvershootAtTheHalfPassPointOnlyWhereItStaysInaudible)
{
    // n = Hi of an odd pass sits half a sample before mid-pass, which lifts that sample by about
    // 40.7 / length dB at "vol" 0. From 256 samples on the design keeps that lift (under 0.16 dB);
    // shorter passes are held at unity rather than boosted by up to 13 dB.
    const auto depth = flyvane::depthDb(0.0f);
    // Frame 5512 is not below the truncated half point 5512, so it takes the second-half formula
    // with x - half = -0.5. That gives -32 × -0.5 / 5512.5, about +0.0029 dB.
    EXPECT_NEAR(flyvane::levelExponent(5512, 11025, depth), 32.0f * 0.5f / 5512.5f, 1.0e-7f);
    // At the same frame the moving side's ramp is 1 + 0.5/5512.5, just above 1.
    EXPECT_GT(flyvane::sideGains(5512, 11025, 45.0f).even, 1.0f);
    EXPECT_EQ(flyvane::shortPassSamples, 256);

    struct Case
    {
        int passLength;
        bool heldAtUnity;
    };
    // Lengths up to 255 must stay at or below unity, and 257 and beyond must show the exact lift.
    const Case cases[] = { { 2, true },     { 3, true },      { 101, true },    { 255, true },   { 257, false },
                           { 551, false },  { 918, false },   { 4725, false },  { 6819, false }, { 8191, false },
                           { 8193, false }, { 11025, false }, { 705601, false } };

    for (const auto& c : cases)
    {
        auto largest = 0.0;

        for (int n = 0; n < c.passLength; ++n)
        {
            const auto side = flyvane::sideGains(n, c.passLength, 45.0f);
            const auto total =
                static_cast<double>(flyvane::levelGain(n, c.passLength, depth)) * std::max(side.even, side.odd);
            largest = std::max(largest, 20.0 * std::log10(total));
        }

        if (c.heldAtUnity)
        {
            EXPECT_LE(largest, 0.0) << c.passLength;
        }
        else
        {
            // The design's lift at the half-pass point of an odd pass, neither more nor held back;
            // an even pass reaches unity exactly.
            const auto half = c.passLength * 0.5;
            const auto odd = c.passLength % 2 != 0;
            // The lift is the level overshoot 32 × 0.5 / half dB plus the side ramp 1 + 0.5/half
            // in dB. For 257 frames, half is 128.5, giving 0.1245 + 0.0337 ≈ 0.158 dB.
            const auto expected = odd ? 32.0 * 0.5 / half + 20.0 * std::log10(1.0 + 0.5 / half) : 0.0;
            EXPECT_NEAR(largest, expected, 1.0e-3 * expected + 1.0e-5) << c.passLength;
            EXPECT_LT(largest, 0.16) << c.passLength;
        }
    }
}

TEST(SideLaw, EachAngleGroupMovesTheSoundAcross)
{
    struct Case
    {
        float angle;
        bool entersFromOddSide;
    };
    // Angles from 90 up to but not including 270 enter from the odd side. 89.5, 269.5 and 270
    // check the edges, and 360 behaves like 0.
    const Case cases[] = { { 0.0f, false },  { 45.0f, false },  { 89.5f, false },  { 90.0f, true },  { 180.0f, true },
                           { 269.5f, true }, { 270.0f, false }, { 300.0f, false }, { 360.0f, false } };
    constexpr int length = 11025;
    constexpr float half = 5512.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(flyvane::entersFromOddSide(c.angle), c.entersFromOddSide);

        struct Frame
        {
            int n;
            float ramp;
        };
        // Start, within the approach, the half-pass point, within the departure, the last frame.
        const Frame frames[] = { { 0, 0.0f },
                                 { 1000, 1000.0f / half },
                                 { 5512, 1.0f + 0.5f / half },
                                 { 8000, 1.0f - (8000.0f - half) / half },
                                 { 11024, 1.0f / half } };

        for (const auto& f : frames)
        {
            const auto side = flyvane::sideGains(f.n, length, c.angle);
            const auto firstHalf = f.n < 5512;
            // In the first half the even channel moves when the sound enters from the odd side; in
            // the second half it moves when the sound enters from the even side.
            const auto evenMoves = firstHalf == c.entersFromOddSide;
            EXPECT_NEAR(evenMoves ? side.even : side.odd, f.ramp, 1.0e-6f) << f.n;
            EXPECT_EQ(evenMoves ? side.odd : side.even, 1.0f) << f.n;
        }
    }
}

TEST(SideLaw, MonoFollowsTheEvenChannelsRules)
{
    constexpr float half = 5512.5f;
    // The departure ramp for frame n: 1 at the half point, falling toward 0 at the end.
    const auto falling = [](int n) { return 1.0f - (static_cast<float>(n) - half) / half; };

    struct Case
    {
        float angle;
        float inApproach, inDeparture;
    };
    // From 90 to below 270 the one channel rises out of silence and stays full; otherwise it
    // starts full and falls away.
    const Case cases[] = { { 180.0f, 3000.0f / half, 1.0f }, { 45.0f, 1.0f, falling(8000) } };

    for (const auto& c : cases)
    {
        TestEngine t;
        t.angle = c.angle;
        t.periodSamples = 11025;
        const auto block = t.run(1, 11025);

        // Frame 0 is silent at both angles because the fade-in starts at zero, whatever the side
        // gain.
        EXPECT_EQ(block.getSample(0, 0), 0.0f) << c.angle;
        // Frame 3000 lies past the 441-frame fade-in at 44100 Hz, so only the side gain shows.
        EXPECT_FLOAT_EQ(block.getSample(0, 3000), c.inApproach) << c.angle;
        EXPECT_FLOAT_EQ(block.getSample(0, 8000), c.inDeparture) << c.angle;
    }
}

TEST(MotionStage, AnEighthAt120BpmRunsThroughItsPhasesSampleBySample)
{
    TestEngine t;
    t.periodSamples = 11025;
    constexpr float half = 5512.5f;

    // Blocks of awkward sizes: the pass clock carries across them.
    std::vector<float> left, right;

    // The sizes sum to 11104, 79 frames past one 11025-frame pass, so the pass wraps inside the
    // 6000-frame block.
    for (const auto size : { 1000, 4096, 7, 6000, 1 })
    {
        const auto block = t.run(2, size);
        left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + size);
        right.insert(right.end(), block.getReadPointer(1), block.getReadPointer(1) + size);
    }

    ASSERT_EQ(left.size(), 11104u);

    for (int n = 0; n < 11104; ++n)
    {
        const auto i = static_cast<size_t>(n);
        const auto inPass = n % 11025;
        // The approach runs to 5512 and the departure to 10584, which is 11025 - 441; the last 441
        // frames are the exit fade.
        const auto expectedPhase =
            inPass < 5512 ? Phase::approach : (inPass < 10584 ? Phase::departure : Phase::exitFade);
        ASSERT_EQ(flyvane::phaseOf(inPass, 11025, 44100.0f), expectedPhase) << n;

        switch (expectedPhase)
        {
        case Phase::approach:
        {
            // The fade-in reaches 1 after 441 frames, 10 ms at 44100 Hz.
            const auto fade = std::min(static_cast<float>(inPass) / 441.0f, 1.0f);
            ASSERT_FLOAT_EQ(left[i], fade) << n;
            // At 45 degrees the sound enters from the even side, so in the approach the right
            // (odd) channel carries the ramp.
            ASSERT_FLOAT_EQ(right[i], fade * (static_cast<float>(inPass) / half)) << n;
            break;
        }
        case Phase::departure:
            ASSERT_FLOAT_EQ(left[i], 1.0f - (static_cast<float>(inPass) - half) / half) << n;
            ASSERT_EQ(right[i], 1.0f) << n;
            break;
        case Phase::exitFade:
        {
            // The fade-out starts at 1 at frame 10584; at frame 11024 it is 1/441, not 0.
            const auto fade = 1.0f - static_cast<float>(inPass - 10584) / 441.0f;
            ASSERT_NEAR(left[i], fade * (1.0f - (static_cast<float>(inPass) - half) / half), 1.0e-6f) << n;
            ASSERT_NEAR(right[i], fade, 1.0e-6f) << n;
            break;
        }
        }
    }

    // 79 frames into the second pass.
    EXPECT_EQ(t.periodCounter.load(), 11104 - 11025);
    EXPECT_EQ(t.periodSamples.load(), 11025);
}

TEST(MotionStage, APassShorterThanTwoFadesNeverFinishesEitherFade)
{
    // "1/64 T" at 200 BPM: 551 samples.
    TestEngine t;
    // A quarter at 200 BPM is 13230 frames; a 24th of that is 551.25, kept as 551.
    t.speedBpm = TestEngine::row64thTriplet;
    t.bpm = 200.0f;
    // startPass fixes the length from the row and tempo now rather than at a pass boundary.
    flyvane::startPass(t.voice, t.settings);
    ASSERT_EQ(t.periodSamples.load(), 551);

    const auto block = t.run(2, 551, 200.0f);
    const auto* left = block.getReadPointer(0);

    // With half at 275.5, the approach ends at frame 274, long before the 441-frame fade-in
    // completes.
    EXPECT_FLOAT_EQ(left[274], 274.0f / 441.0f) << "the fade-in is still rising when the approach ends";
    // 441 frames before the end would be frame 110, inside the approach.
    EXPECT_EQ(flyvane::phaseOf(275, 551, 44100.0f), Phase::exitFade) << "the exit fade starts at Hi";
    EXPECT_GT(left[550], 0.0f) << "the pass ends before silence";
    // The exit fade gets only 276 frames, short of the 441 it needs.
    EXPECT_FALSE(t.fadeOutLeft.finished);
}

TEST(PassLength, FollowsTheNoteValueAndTempoOrTheFreeTime)
{
    struct Case
    {
        bool sync;
        int row;
        float speedFree, bpm, sampleRate;
        int expected;
    };
    // Synced rows at 120 BPM and 44100 Hz give an eighth of 11025, a quarter of 22050, a bar of
    // 88200 and eight bars of 705600. Free times of 500 at 44100 Hz and 200 at 48000 Hz give 22050
    // and 9600. The last six cases fall below the floor or overflow past the ceiling.
    const Case cases[] = {
        { true, TestEngine::row64thTriplet, 500.0f, 120.0f, 44100.0f, 918 },
        { true, TestEngine::rowEighth, 500.0f, 120.0f, 44100.0f, 11025 },
        { true, TestEngine::rowQuarter, 500.0f, 120.0f, 44100.0f, 22050 },
        { true, TestEngine::rowBar, 500.0f, 120.0f, 44100.0f, 88200 },
        { true, TestEngine::rowEightBars, 500.0f, 120.0f, 44100.0f, 705600 },
        { true, TestEngine::row64thTriplet, 500.0f, 200.0f, 44100.0f, 551 },
        { false, TestEngine::rowEighth, 500.0f, 120.0f, 44100.0f, 22050 },
        { false, TestEngine::rowEighth, 200.0f, 120.0f, 48000.0f, 9600 },
        // The floor and the ceiling.
        { true, TestEngine::row64thTriplet, 500.0f, 1.0e9f, 44100.0f, flyvane::minPassSamples },
        { false, TestEngine::rowEighth, 500.0f, 120.0f, 1.0f, flyvane::minPassSamples },
        { false, TestEngine::rowEighth, 200.0f, 120.0f, 8.0f, flyvane::minPassSamples },
        { true, TestEngine::rowEightBars, 500.0f, 1.0e-30f, 44100.0f, flyvane::maxPassSamples },
        { true, TestEngine::rowEightBars, 500.0f, 0.001f, 768000.0f, flyvane::maxPassSamples },
        { false, TestEngine::rowEighth, 10000.0f, 120.0f, 3.0e38f, flyvane::maxPassSamples },
    };

    for (const auto& c : cases)
    {
        TestEngine t;
        t.speedSync = c.sync;
        t.speedBpm = c.row;
        t.speedFree = c.speedFree;
        t.bpm = c.bpm;
        t.setRate(c.sampleRate);
        // The counter and fade positions are disturbed first, so the check can see startPass reset
        // them.
        t.periodCounter = 123;
        t.fadeInLeft.process(0.0f, 1.0f);
        t.fadeOutRight.process(0.0f, 1.0f);

        flyvane::startPass(t.voice, t.settings);

        EXPECT_EQ(t.periodSamples.load(), c.expected)
            << "sync " << c.sync << ", row " << c.row << ", " << c.bpm << " BPM at " << c.sampleRate;
        EXPECT_EQ(t.periodCounter.load(), 0);
        EXPECT_EQ(t.fadeInLeft.position, 0);
        EXPECT_EQ(t.fadeOutRight.position, 0);
    }
}

TEST(PassLength, ARowOutsideTheTableUsesTheNearestRow)
{
    TestEngine t;

    // Row -5 behaves like row 0, 918 frames, and row 99 like the eight-bar row.
    for (const auto& [row, expected] : { std::pair { -5, 918 }, std::pair { 99, 705600 } })
    {
        t.speedBpm = row;
        flyvane::startPass(t.voice, t.settings);
        EXPECT_EQ(t.periodSamples.load(), expected) << row;
    }
}

TEST(TempoTakeOver, TakesOverOnlyUsableTempiThatDifferByAHundredth)
{
    struct Case
    {
        float hostTempo, expectedBpm;
    };
    // 120.004 shares a key with 120 and is ignored, while 120.01 and 119.999 do not. Zero,
    // negative and non-finite tempi are refused.
    const Case cases[] = {
        { 140.0f, 140.0f }, { 120.004f, 120.0f }, { 120.01f, 120.01f }, { 119.999f, 119.999f }, { 1.0e9f, 1.0e9f },
        { 0.0f, 120.0f },   { -1.0f, 120.0f },    { nan, 120.0f },      { inf, 120.0f },        { -inf, 120.0f },
    };

    for (const auto& c : cases)
    {
        TestEngine t;
        // A pass already running, at frame 100 of 11025.
        t.periodSamples = 11025;
        t.periodCounter = 100;
        t.run(2, 64, c.hostTempo);

        // Exact float equality: a taken tempo is stored as given.
        EXPECT_EQ(t.bpm.load(), c.expectedBpm) << c.hostTempo;
        EXPECT_EQ(t.periodSamples.load(), 11025) << "the running pass keeps its length";
    }
}

TEST(TempoTakeOver, ANewTempoReachesThePassAfterTheOneThatEndsOnTheFirstFrame)
{
    TestEngine t;
    t.periodSamples = 11025;
    // A counter equal to the length means the running pass ends on the first frame processed.
    t.periodCounter = 11025;

    t.run(2, 1, 140.0f);
    EXPECT_EQ(t.bpm.load(), 140.0f);
    EXPECT_EQ(t.periodSamples.load(), 11025) << "the pass that started on this frame used the old tempo";

    t.run(2, 11025, 140.0f);
    // At 140 BPM an eighth is 44100 × 60 / 140 / 2 = 9450 frames.
    EXPECT_EQ(t.periodSamples.load(), 9450);
    // The second run spends 11024 frames finishing the pass begun on the first frame, then one
    // frame of the 9450-frame pass.
    EXPECT_EQ(t.periodCounter.load(), 1);
}

TEST(TempoTakeOver, KeysStayDefinedForAnyTempo)
{
    EXPECT_EQ(flyvane::tempoKey(120.004f), 12000);
    EXPECT_EQ(flyvane::tempoKey(120.01f), 12001);
    EXPECT_GT(flyvane::tempoKey(1.0e9f), 0);
    // Huge tempi share one positive key.
    EXPECT_EQ(flyvane::tempoKey(3.0e38f), flyvane::tempoKey(1.0e30f));
    EXPECT_EQ(flyvane::tempoKey(nan), 0);
}

TEST(MotionStage, ASpeedChangeDuringAPassWaitsForTheNextPass)
{
    TestEngine t;
    flyvane::startPass(t.voice, t.settings);
    ASSERT_EQ(t.periodSamples.load(), 11025);

    // 3000 + 8025 = 11025 frames, so the first pass ends exactly at the end of the second run,
    // still at the eighth length.
    t.run(2, 3000);
    t.speedBpm = TestEngine::rowQuarter;
    t.speedSync = true;
    t.run(2, 8025);
    EXPECT_EQ(t.periodSamples.load(), 11025);
    EXPECT_EQ(t.periodCounter.load(), 11025);

    // The next frame starts a pass at the quarter length of 22050.
    t.run(2, 1);
    EXPECT_EQ(t.periodSamples.load(), 22050);
    EXPECT_EQ(t.periodCounter.load(), 1);
}

TEST(MotionStage, AngleAndVolTakeEffectAtTheNextFrame)
{
    TestEngine t;
    t.periodSamples = 22050;
    // Frame 12000 of 22050 lies in the departure.
    t.periodCounter = 12000;
    const auto before = t.run(2, 1);
    EXPECT_EQ(before.getSample(1, 0), 1.0f) << "at 45 degrees the odd channel is full in the departure";

    t.vol = 0.0f;
    t.angle = 180.0f;
    const auto after = t.run(2, 1);
    // The frame after 12000, at the depth that vol 0 gives, -32 dB.
    const auto gain = flyvane::levelGain(12001, 22050, -32.0f);
    EXPECT_FLOAT_EQ(after.getSample(0, 0), gain);
    // At 180 degrees the sound enters from the odd side, so in the departure the odd channel falls
    // while the even one stays full.
    EXPECT_FLOAT_EQ(after.getSample(1, 0), gain * (1.0f - (12001.0f - 11025.0f) / 11025.0f));
}

TEST(MotionStage, RepeatedPassesGiveTheSameBitsInBlocksOfAnySizeAsOneFrameAtATime)
{
    struct Case
    {
        int numChannels;
        float sampleRate, angle;
        int row;
        float bpm;
    };
    const Case cases[] = {
        { 2, 44100.0f, 45.0f, TestEngine::rowEighth, 120.0f },       // odd pass, stereo
        { 1, 48000.0f, 180.0f, TestEngine::rowEighth, 120.0f },      // even pass, mono
        { 2, 44100.0f, 269.5f, TestEngine::row64thTriplet, 200.0f }, // shorter than two fades
        { 3, 96000.0f, 300.0f, TestEngine::row64thTriplet, 97.0f },  // shared fades
        { 4, 8000.0f, 90.0f, TestEngine::rowEighth, 133.0f },
        { 2, 90.0f, 0.0f, TestEngine::rowBar, 120.0f }, // a fade shorter than a sample
    };
    // The sizes cycle, so block boundaries fall at many different frames of each pass.
    const int sizes[] = { 512, 1, 7, 4000, 333, 64, 1000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numChannels << " channels at " << c.sampleRate);
        TestEngine blocks, frames;

        for (auto* t : { &blocks, &frames })
        {
            t->setRate(c.sampleRate);
            t->angle = c.angle;
            t->speedBpm = c.row;
            t->bpm = c.bpm;
            t->vol = 30.0f;
            flyvane::startPass(t->voice, t->settings);
        }

        // Seeded per case, so every run repeats.
        std::mt19937 random(static_cast<unsigned>(c.numChannels));
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);

        for (int block = 0; block < 120; ++block)
        {
            const auto size = sizes[static_cast<size_t>(block) % std::size(sizes)];
            Channels a(c.numChannels, size);

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < size; ++i)
                    a.setSample(ch, i, noise(random));

            // A NaN and a negative zero in every block, so their treatment must match bit for bit
            // too.
            a.setSample(0, size / 2, nan);
            a.setSample(c.numChannels - 1, size - 1, -0.0f);
            // A copy of the same input for the frame-by-frame engine.
            auto b = a;

            // Both engines change vol at the same block boundary.
            if (block == 60)
                for (auto* t : { &blocks, &frames })
                    t->vol = 75.0f;

            flyvane::motionStage(blocks.voice, blocks.settings, a.getArrayOfWritePointers(), c.numChannels, size,
                                 c.bpm);

            for (int i = 0; i < size; ++i)
            {
                // Pointers to frame i of each channel, forming a one-frame block.
                std::vector<float*> frame;

                for (int ch = 0; ch < c.numChannels; ++ch)
                    frame.push_back(b.getWritePointer(ch) + i);

                flyvane::motionStage(frames.voice, frames.settings, frame.data(), c.numChannels, 1, c.bpm);
            }

            // memcmp compares bits, so NaN outputs and the sign of zero must match too.
            for (int ch = 0; ch < c.numChannels; ++ch)
                ASSERT_EQ(
                    std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * static_cast<size_t>(size)),
                    0)
                    << "block " << block << ", channel " << ch;

            // Beyond the audio, the pass clock and the fade states must agree.
            ASSERT_EQ(blocks.periodCounter.load(), frames.periodCounter.load());
            ASSERT_EQ(blocks.fadeInLeft.position, frames.fadeInLeft.position);
            ASSERT_EQ(blocks.fadeOutRight.position, frames.fadeOutRight.position);
            ASSERT_EQ(blocks.fadeOutRight.finished, frames.fadeOutRight.finished);
        }
    }
}

// The level law in double precision, for measuring the engine's gains against it.
double exactLevelGain(int n, int passLength, float depth)
{
    // half is formed in float and only then widened, so for lengths a float cannot hold exactly,
    // the reference uses the same rounded half point.
    const auto half = static_cast<double>(static_cast<float>(passLength) * 0.5f);
    const auto x = static_cast<double>(n), d = static_cast<double>(depth);
    // The truncated half decides the side: frame 5512 of 11025 takes the second formula, as in the
    // overshoot check above.
    auto a = n < static_cast<int>(half) ? d * (1.0 - x / half) : d * ((x - half) / half);

    // Short passes never boost: a positive exponent is cut to 0 dB.
    if (passLength < flyvane::shortPassSamples)
        a = std::min(a, 0.0);

    return std::pow(10.0, a / 20.0);
}

TEST(LevelGains, FollowTheLevelLawAcrossPassesSettingChangesAndLengthsBeyondAnyTable)
{
    // One LevelGains object across all steps, so anything it keeps from one call must still be
    // right for the next.
    flyvane::LevelGains gains;

    struct Step
    {
        int passLength;
        float vol;
        int from, to;
        int blockSize;
    };
    // A repeated pass, a depth change mid-pass, new lengths, passes far longer than 2^17 frames,
    // the longest pass around its half-pass point, and a jump within a pass.
    const Step steps[] = { { 1501, 50.0f, 0, 1501, 64 },
                           { 1501, 50.0f, 0, 1501, 7 },
                           { 1501, 20.0f, 700, 1501, 1 },
                           { 1501, 20.0f, 0, 1501, 333 },
                           { 900, 20.0f, 0, 900, 512 },
                           { 705601, 0.0f, 0, 705601, 512 },
                           { 4000000, 70.0f, 0, 4000000, 4096 },
                           { flyvane::maxPassSamples, 0.0f, (1 << 29) - 50000, (1 << 29) + 50000, 500 },
                           { flyvane::maxPassSamples, 0.0f, flyvane::maxPassSamples - 9000, flyvane::maxPassSamples,
                             999 },
                           { 705601, 30.0f, 400000, 410000, 100 } };

    // Relative errors, measured against the double-precision law and against the float formula.
    auto worstAgainstLaw = 0.0, worstAgainstFormula = 0.0;
    std::vector<float> block;

    for (const auto& s : steps)
    {
        const auto depth = flyvane::depthDb(s.vol);

        for (int n = s.from; n < s.to; n += s.blockSize)
        {
            const auto count = std::min(s.blockSize, s.to - n);
            block.assign(static_cast<size_t>(count), 0.0f);
            // fill writes count gains, starting at frame n of the pass.
            gains.fill(n, count, s.passLength, depth, block.data());

            for (int k = 0; k < count; ++k)
            {
                const auto g = static_cast<double>(block[static_cast<size_t>(k)]);
                const auto law = exactLevelGain(n + k, s.passLength, depth);
                const auto formula = static_cast<double>(flyvane::levelGain(n + k, s.passLength, depth));
                // Dividing by the law's value makes the error relative, so frames at -32 dB weigh
                // as much as frames at unity.
                worstAgainstLaw = std::max(worstAgainstLaw, std::abs(g - law) / law);
                worstAgainstFormula = std::max(worstAgainstFormula, std::abs(g - formula) / formula);
            }
        }
    }

    EXPECT_LT(worstAgainstLaw, 1.0e-7) << "within the rounding to a float";
    EXPECT_LT(worstAgainstFormula, 1.0e-6) << "within the formula's own rounding in floats";
}
} // namespace

/*
 * Checks a multichannel fractional delay line that reads each frame at its own delay in samples.
 * run copies a channel, fills a per-frame delay array and processes the copy in place with one
 * call; each check then compares the result with the input shifted by the expected delay. The
 * checks cover exact whole-sample reads, interpolated sweeps, the rise after forgetHistory,
 * clamping of out-of-range and non-finite delays, non-finite input, and sizing at odd or very high
 * rates. prepare takes the rate and channel count; a delay never prepared leaves the audio
 * unchanged.
 */
#include "dsp/DopplerDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using flyvane::DopplerDelay;

constexpr double rate = 48000.0;
constexpr int onset = 480; // 10 ms at 48 kHz

// Runs one channel through the delay, frame by frame delays given by a function of the frame.
template <typename DelayOf> std::vector<float> run(DopplerDelay& delay, std::vector<float> samples, DelayOf&& delayOf)
{
    // One delay per frame, computed before processing, so delayOf sees frame indices counted from
    // the start of this call.
    std::vector<double> delays(samples.size());

    for (size_t i = 0; i < samples.size(); ++i)
        delays[i] = delayOf(static_cast<int>(i));

    // samples arrives by value, so the caller's buffer stays untouched and the processed copy is
    // returned.
    float* channels[] = { samples.data() };
    delay.process(channels, 1, delays.data(), static_cast<int>(samples.size()));
    return samples;
}

std::vector<float> noise(int length, int seed)
{
    std::vector<float> samples(static_cast<size_t>(length));
    // Each seed gives its own fixed starting state; the +1 keeps seed 0 from starting at zero.
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1u;

    for (auto& s : samples)
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give a value in [0, 2), which is shifted to [-1, 1).
        s = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

    return samples;
}

TEST(DopplerDelay, WholeDelaysReadTheSampleWrittenThatManyFramesAgo)
{
    // Delays from zero up to 95000 samples, just inside the 96000-sample limit at 48 kHz checked
    // below.
    for (const auto d : { 0, 1, 2, 3, 17, 1000, 95000 })
    {
        DopplerDelay delay;
        delay.prepare(rate, 1);
        // Each input leaves 2000 compared frames after onset plus the delay.
        const auto input = noise(onset + d + 2000, d);
        const auto output = run(delay, input, [d](int) { return static_cast<double>(d); });

        // Only frames whose source was written at or after frame onset are compared, so the first
        // 480 written frames never enter the check.
        for (size_t i = static_cast<size_t>(onset + d); i < input.size(); ++i)
            ASSERT_EQ(output[i], input[i - static_cast<size_t>(d)]) << "delay " << d << ", frame " << i;
    }
}

// A 1 kHz sine read through delays that sweep across whole samples, through the first sample
// (where all taps lie in the past) and deep into the line: third-order interpolation keeps the
// error tiny, and the read never jumps where the taps move on.
TEST(DopplerDelay, SweptFractionalDelaysFollowTheSineClosely)
{
    // Radians per sample for 1 kHz at 48 kHz, about 0.131.
    const auto omega = 2.0 * 3.141592653589793 * 1000.0 / rate;
    // Each sweep holds its start delay for 96000 frames, then moves linearly to its end delay over
    // the last 8000. The 5000.3-to-4990.1 sweep shortens the delay, and 90000 to 95990 reaches
    // near the longest line.
    const struct
    {
        double from, to;
    } sweeps[] = { { 0.0, 4.0 }, { 0.0, 0.999 }, { 2.5, 7.25 }, { 5000.3, 4990.1 }, { 90000.0, 95990.0 } };

    for (const auto& sweep : sweeps)
    {
        DopplerDelay delay;
        delay.prepare(rate, 1);
        const auto start = 96000, length = start + 8000;
        std::vector<float> input(static_cast<size_t>(length));

        for (int i = 0; i < length; ++i)
            input[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(omega * i));

        // The same function drives the delay and gives the expected phase, so both see the same
        // value at each frame.
        const auto delayOf = [&](int i)
        { return i < start ? sweep.from : sweep.from + (sweep.to - sweep.from) * (i - start) / (length - start); };
        const auto output = run(delay, input, delayOf);

        auto worst = 0.0;

        for (int i = start; i < length; ++i)
        {
            // The ideal output: the sine evaluated at the fractional time i minus the delay.
            const auto expected = 0.5 * std::sin(omega * (i - delayOf(i)));
            worst = std::max(worst, std::abs(output[static_cast<size_t>(i)] - expected));
        }

        // An error bound of 1e-4 on a sine of amplitude 0.5.
        EXPECT_LT(worst, 1.0e-4) << sweep.from << " to " << sweep.to;
    }
}

TEST(DopplerDelay, AfterTheHistoryIsForgottenOldAudioIsSilenceAndNewAudioRisesFromIt)
{
    DopplerDelay delay;
    delay.prepare(rate, 1);
    // 20000 frames of ones at zero delay fill the history.
    run(delay, std::vector<float>(20000, 1.0f), [](int) { return 0.0; });

    delay.forgetHistory();
    const auto output = run(delay, std::vector<float>(5000, 1.0f), [](int) { return 100.0; });

    for (int i = 0; i < 5000; ++i)
    {
        const auto written = i - 100; // the frame being heard, counted from the restart
        // New audio rises linearly over onset frames. The sample written 240 frames after the
        // restart is heard at frame 340 at level 0.5.
        const auto expected = written < 0 ? 0.0f : std::min(static_cast<float>(written) / onset, 1.0f);
        ASSERT_NEAR(output[static_cast<size_t>(i)], expected, 1.0e-6f) << i;
    }
}

TEST(DopplerDelay, OutOfRangeDelaysAreHeldAndUnreadableOnesReadTheNewestSample)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    DopplerDelay delay;
    delay.prepare(rate, 1);
    // At 48 kHz the longest delay is two seconds, 96000 samples.
    const auto longest = delay.maxDelaySamples();
    ASSERT_EQ(longest, 2.0 * rate);

    // Too-long delays and plus infinity hold at the longest delay. Negative delays, minus infinity
    // and NaN all read at zero delay.
    const struct
    {
        double delay, heardAs;
    } cases[] = { { 1.0e9, longest }, { inf, longest }, { -5.0, 0.0 }, { -inf, 0.0 }, { nan, 0.0 } };

    for (const auto& c : cases)
    {
        // 3000 frames beyond the longest delay, so the last 1000 frames can be read at full delay.
        const auto input = noise(static_cast<int>(longest) + 3000, 7);
        // A fresh delay per case, so no earlier case's history carries over.
        DopplerDelay fresh;
        fresh.prepare(rate, 1);
        const auto output = run(fresh, input, [&](int) { return c.delay; });
        const auto d = static_cast<size_t>(c.heardAs);

        for (auto i = input.size() - 1000; i < input.size(); ++i)
            ASSERT_EQ(output[i], input[i - d]) << c.delay;
    }
}

TEST(DopplerDelay, NonFiniteInputIsStoredAsSilence)
{
    DopplerDelay delay;
    delay.prepare(rate, 1);
    // Constant 0.25 input with three non-finite samples at frames 2000 to 2002.
    auto input = std::vector<float>(3000, 0.25f);
    input[2000] = std::numeric_limits<float>::quiet_NaN();
    input[2001] = std::numeric_limits<float>::infinity();
    input[2002] = -std::numeric_limits<float>::infinity();

    const auto output = run(delay, input, [](int) { return 10.0; });

    for (int i = 1000; i < 3000; ++i)
    {
        const auto heard = i - 10;
        // Exactly zero where those frames are heard and exactly 0.25 everywhere else.
        ASSERT_EQ(output[static_cast<size_t>(i)], heard >= 2000 && heard <= 2002 ? 0.0f : 0.25f) << i;
    }
}

TEST(DopplerDelay, RatesThatMakeNoSenseStillGiveWorkingLines)
{
    for (const auto badRate :
         { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 0.0, 0.5 })
    {
        DopplerDelay delay;
        delay.prepare(badRate, 1);
        // The delay grows by 0.01 samples per frame, to about 30 samples, so reads are fractional
        // even at nonsense rates.
        const auto output = run(delay, noise(3000, 1), [](int i) { return 0.01 * i; });

        for (const auto s : output)
            ASSERT_TRUE(std::isfinite(s)) << badRate;

        EXPECT_GE(delay.maxDelaySamples(), 0.0);
        // At most 8 MiB plus 64 bytes, whatever the rate.
        EXPECT_LE(delay.memoryBytes(), 8u * (1u << 20) + 64u) << badRate;
    }
}

TEST(DopplerDelay, MemoryStopsGrowingAboveTheLargestSizedRateAndTheLongestDelayShrinks)
{
    DopplerDelay atLargest, beyond, unprepared;
    atLargest.prepare(DopplerDelay::largestSizedRate, 2);
    beyond.prepare(10.0 * DopplerDelay::largestSizedRate, 2);

    // At largestSizedRate the longest delay still spans two seconds.
    EXPECT_EQ(atLargest.maxDelaySamples(), 2.0 * DopplerDelay::largestSizedRate);
    // Memory at ten times that rate equals memory at it, so line size stops growing there.
    EXPECT_EQ(beyond.memoryBytes(), atLargest.memoryBytes());
    EXPECT_LE(atLargest.memoryBytes(), 2u * 4u * (1u << 20) + 64u) << "two lines of 2^20 floats";
    // With memory capped, ten times the rate no longer reaches two seconds of delay.
    EXPECT_LT(beyond.maxDelaySamples(), 2.0 * 10.0 * DopplerDelay::largestSizedRate);

    // Unprepared it leaves the audio alone.
    auto samples = noise(100, 3);
    const auto input = samples;
    float* channels[] = { samples.data() };
    const std::vector<double> delays(100, 5.0);
    // process on a delay whose prepare was never called.
    unprepared.process(channels, 1, delays.data(), 100);
    EXPECT_EQ(samples, input);
}
} // namespace

/*
 * Checks a stereo reverb from outside. Each check prepares a DistanceReverb at a sample rate, then
 * drives process with two send buffers and two outputs. It then inspects the outputs, the
 * delay-line lengths, the ringing flag or the memory footprint. Most checks use impulseResponse,
 * which feeds one unit sample into both sends and collects a fixed number of frames block by
 * block. The last check pins exact output by hashing the float bits, so it fails if any arithmetic
 * change alters a single sample. Every check calls prepare before process.
 */
#include "dsp/DistanceReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using flyvane::DistanceReverb;

// Two output channels of equal length, filled by impulseResponse.
struct Stereo
{
    std::vector<float> left, right;
};

// The reverb's answer to an impulse of one in both sends, in blocks of the given size.
Stereo impulseResponse(double rate, int length, int blockSize = 512)
{
    // A fresh reverb for each call, so an earlier call leaves no tail behind.
    DistanceReverb reverb;
    reverb.prepare(rate);
    // One buffer serves as both sends, so both sides receive the identical impulse at frame zero.
    std::vector<float> send(static_cast<size_t>(length), 0.0f);
    send[0] = 1.0f;
    Stereo out { std::vector<float>(static_cast<size_t>(length), 0.0f),
                 std::vector<float>(static_cast<size_t>(length), 0.0f) };

    // The last block may be short: with 30000 frames in blocks of 7, 4285 full blocks cover 29995
    // frames and the final block holds 5.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min(blockSize, length - start);
        // All four pointers advance by start, so each block reads and writes where the previous
        // one stopped.
        reverb.process(send.data() + start, send.data() + start, out.left.data() + start, out.right.data() + start, n);
    }

    return out;
}

// Sum of squares over the frames from "from" up to "to", accumulated in double.
double energy(const std::vector<float>& samples, size_t from, size_t to)
{
    auto sum = 0.0;

    // The end is clamped to the buffer size, so a caller may pass a window that runs past the end.
    for (auto i = from; i < std::min(to, samples.size()); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];

    return sum;
}

// Trial division up to the square root. For 1, 0 or a negative number the loop does not run, and
// the final n >= 2 test reports them as not prime.
bool isPrime(int n)
{
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;

    return n >= 2;
}

TEST(DistanceReverb, LinesHaveDistinctPrimeLengthsAtEveryRate)
{
    // Rates run from 1 Hz to 10 MHz, far outside audio use, so the length rule must hold at both
    // extremes.
    for (const auto rate : { 1.0, 100.0, 8000.0, 44100.0, 48000.0, 96000.0, 384000.0, 1.0e7 })
    {
        DistanceReverb reverb;
        reverb.prepare(rate);
        // Starting at 1 makes the first length need to be at least 2 and each later one strictly
        // larger, so the lengths must be distinct and ascending.
        auto previous = 1;

        for (const auto length : reverb.lineLengths())
        {
            EXPECT_TRUE(isPrime(length)) << length << " at " << rate;
            EXPECT_GT(length, previous) << rate;
            previous = length;
        }
    }
}

// Schroeder's backward integration of the impulse response gives its decay; the fall from -5 to
// -35 dB, doubled, is the time to fall 60 dB.
TEST(DistanceReverb, DecaysInItsStatedTimeAndFallsBelowMinus90dBWithinItsTail)
{
    constexpr double rate = 48000.0;
    // 288000 frames; the tail check below reads from tailSeconds up to this end.
    const auto length = static_cast<int>(rate * 6.0);
    const auto response = impulseResponse(rate, length);

    // remaining[i] holds the energy from frame i to the end. The extra zero slot lets the loop
    // read remaining[i + 1] for the last frame.
    std::vector<double> remaining(response.left.size() + 1, 0.0);

    // i-- > 0 compares before decrementing, so the body sees size - 1 down to 0 and the unsigned
    // index is never used below zero.
    for (auto i = response.left.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + static_cast<double>(response.left[i]) * response.left[i];

    // Returns the first time at which the remaining energy lies db decibels below the total. The
    // value 1.0e9 stands for never, which makes the decay estimate enormous so the check fails.
    const auto secondsTo = [&](double db)
    {
        for (size_t i = 0; i < remaining.size(); ++i)
            if (10.0 * std::log10(remaining[i] / remaining[0]) <= db)
                return static_cast<double>(i) / rate;

        return 1.0e9;
    };

    // If the fall from -5 to -35 dB takes 0.5 s, the estimate is 1.0 s.
    const auto decay = 2.0 * (secondsTo(-35.0) - secondsTo(-5.0));
    // The tolerance is 25 percent either way around decaySeconds.
    EXPECT_NEAR(decay, DistanceReverb::decaySeconds, 0.25 * DistanceReverb::decaySeconds);

    auto peak = 0.0f;
    for (const auto s : response.left)
        peak = std::max(peak, std::abs(s));

    // Frames from tailSeconds on, in both channels, are measured against the left channel's peak.
    const auto tailEnd = static_cast<size_t>(DistanceReverb::tailSeconds * rate);
    auto after = 0.0f;
    for (auto i = tailEnd; i < response.left.size(); ++i)
        after = std::max({ after, std::abs(response.left[i]), std::abs(response.right[i]) });

    // A tail of exact zeros gives log10(0), minus infinity, which passes.
    EXPECT_LT(20.0 * std::log10(after / peak), -90.0);
}

// Dense: within a few tenths of a second the response looks like noise, with as many samples
// beyond one standard deviation as a Gaussian has (Abel and Huang's normalised echo density).
// Smooth: the two sides are uncorrelated.
TEST(DistanceReverb, TheTailIsDenseLikeNoiseAndUncorrelatedBetweenTheSides)
{
    constexpr double rate = 48000.0;
    const auto response = impulseResponse(rate, static_cast<int>(rate));
    // Windows of 20 ms, 960 frames at 48 kHz.
    const auto window = static_cast<size_t>(0.02 * rate);
    auto densities = 0.0;
    auto windows = 0;

    // Twenty windows: frames 9600 to 28800 in steps of 960.
    for (auto start = static_cast<size_t>(0.2 * rate); start + window <= static_cast<size_t>(0.6 * rate);
         start += window)
    {
        // The window's RMS stands in for its standard deviation, which treats the response as
        // having zero mean.
        const auto deviation = std::sqrt(energy(response.left, start, start + window) / static_cast<double>(window));
        auto outside = 0;

        for (auto i = start; i < start + window; ++i)
            outside += std::abs(response.left[i]) > deviation ? 1 : 0;

        // 0.3173 is the fraction of Gaussian samples lying beyond one standard deviation, so a
        // noise-like window scores about 1.
        densities += outside / static_cast<double>(window) / 0.3173;
        ++windows;
    }

    EXPECT_GT(densities / windows, 0.85);

    // Correlation is measured from 50 ms on, leaving out the earliest frames.
    const auto from = static_cast<size_t>(0.05 * rate);
    auto product = 0.0;
    for (auto i = from; i < response.left.size(); ++i)
        product += static_cast<double>(response.left[i]) * response.right[i];

    // Normalised cross-correlation divides the product by the square root of both energies: 1
    // means identical, -1 inverted, 0 unrelated.
    const auto correlation = product / std::sqrt(energy(response.left, from, response.left.size()) *
                                                 energy(response.right, from, response.right.size()));
    // Both sides were fed the same impulse, so any difference between them comes from the reverb
    // itself.
    EXPECT_LT(std::abs(correlation), 0.2);
}

TEST(DistanceReverb, BlockSizesDoNotChangeASingleSample)
{
    // The reference is a single block of 30000 frames.
    const auto whole = impulseResponse(44100.0, 30000, 30000);

    // Single frames, a prime, a power of two and one past it, and a round size, so any state tied
    // to block boundaries would show.
    for (const auto blockSize : { 1, 7, 256, 257, 1000 })
    {
        const auto sliced = impulseResponse(44100.0, 30000, blockSize);
        // Exact equality of every float, not a tolerance.
        EXPECT_EQ(sliced.left, whole.left) << blockSize;
        EXPECT_EQ(sliced.right, whole.right) << blockSize;
    }
}

// Without flush-to-zero, a tail left to ring for half a minute never produces a denormal: the
// network stops once the tail has fallen 240 dB, far above the denormal range.
TEST(DistanceReverb, ALongTailNeverTurnsDenormalAndTheNetworkThenFallsIdle)
{
    // At 8000 Hz, 30 seconds is 240000 frames, run as 480 blocks of 500.
    constexpr double rate = 8000.0;
    DistanceReverb reverb;
    reverb.prepare(rate);
    EXPECT_FALSE(reverb.isRinging());

    // Half a second of a sine at 0.05 radians per sample excites the network with more than an
    // impulse.
    std::vector<float> send(4000);
    for (size_t i = 0; i < send.size(); ++i)
        send[i] = std::sin(0.05f * static_cast<float>(i));

    std::vector<float> left(send.size(), 0.0f), right(send.size(), 0.0f);
    reverb.process(send.data(), send.data(), left.data(), right.data(), static_cast<int>(send.size()));
    EXPECT_TRUE(reverb.isRinging());

    auto denormals = 0;
    auto lastSound = 0.0;

    for (int block = 0; block < static_cast<int>(30.0 * rate) / 500; ++block)
    {
        std::vector<float> l(500, 0.0f), r(500, 0.0f);
        // Null sends let the network run on with no new input.
        reverb.process(nullptr, nullptr, l.data(), r.data(), 500);

        for (int i = 0; i < 500; ++i)
        {
            // Counts denormal outputs in either channel.
            denormals += std::fpclassify(l[static_cast<size_t>(i)]) == FP_SUBNORMAL ? 1 : 0;
            denormals += std::fpclassify(r[static_cast<size_t>(i)]) == FP_SUBNORMAL ? 1 : 0;

            // lastSound ends as the time of the last nonzero frame in either channel.
            if (l[static_cast<size_t>(i)] != 0.0f || r[static_cast<size_t>(i)] != 0.0f)
                lastSound = (block * 500 + i) / rate;
        }
    }

    EXPECT_EQ(denormals, 0);
    EXPECT_FALSE(reverb.isRinging());
    // The last sound must fall within 10 ms of four decay times; four 60 dB falls make the 240 dB
    // stated above.
    EXPECT_NEAR(lastSound, 4.0 * DistanceReverb::decaySeconds, 0.01);
}

TEST(DistanceReverb, RatesThatMakeNoSenseStillGiveAWorkingNetwork)
{
    // NaN, infinity, negative, zero and sub-hertz rates.
    for (const auto rate :
         { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 0.0, 0.5 })
    {
        DistanceReverb reverb;
        reverb.prepare(rate);
        // A constant send of 0.5 for 2000 frames.
        std::vector<float> send(2000, 0.5f), left(2000, 0.0f), right(2000, 0.0f);
        reverb.process(send.data(), send.data(), left.data(), right.data(), 2000);

        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate;

        // At most two mebibytes, whatever rate was asked for.
        EXPECT_LE(reverb.memoryBytes(), 2u * (1u << 20)) << rate;
    }
}

TEST(DistanceReverb, NonFiniteSendsAreSilenceAndAMonoOutputHearsBothSides)
{
    constexpr double rate = 48000.0;
    DistanceReverb stereo, mono;
    stereo.prepare(rate);
    mono.prepare(rate);

    // An impulse at frame 0, then NaN at frame 10 and infinity at frame 11.
    std::vector<float> send(20000, 0.0f);
    send[0] = 1.0f;
    send[10] = std::numeric_limits<float>::quiet_NaN();
    send[11] = std::numeric_limits<float>::infinity();

    std::vector<float> left(send.size(), 0.0f), right(send.size(), 0.0f), both(send.size(), 0.0f);
    stereo.process(send.data(), send.data(), left.data(), right.data(), static_cast<int>(send.size()));
    // The mono reverb gets only the left send and one output. It must still match the stereo
    // reverb fed the same buffer on both sides, within 1e-6 per frame.
    mono.process(send.data(), nullptr, both.data(), nullptr, static_cast<int>(send.size()));

    for (size_t i = 0; i < send.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        // 0.70710678 is 1/sqrt(2): the single output is the sum of the two sides at equal-power
        // scaling.
        ASSERT_NEAR(both[i], (left[i] + right[i]) * 0.70710678f, 1.0e-6f) << i;
    }

    // Rules out a pass in which the non-finite sends also silenced the impulse.
    EXPECT_GT(energy(left, 0, left.size()), 0.0);
}
} // namespace

namespace
{
// FNV-1a over the bits of the samples: one number that changes if any sample does.
std::uint64_t fingerprint(const std::vector<float>& samples, std::uint64_t hash = 14695981039346656037ull)
{
    // The hash continues from the value given, so one call can extend an earlier fingerprint.
    for (const auto s : samples)
    {
        std::uint32_t bits = 0;
        // memcpy reads the float's bit pattern without a pointer cast, so 0.0 and -0.0, or two NaN
        // payloads, hash differently.
        std::memcpy(&bits, &s, sizeof bits);

        // Bytes are taken lowest first by shifting the value, so the result does not depend on the
        // machine's byte order.
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    return hash;
}

// Sends that differ between the sides, from a fixed pseudo-random sequence, with a silent gap in
// which the tail rings on.
std::vector<float> pinnedSend(int length, std::uint32_t seed)
{
    std::vector<float> send(static_cast<size_t>(length), 0.0f);

    for (size_t i = 0; i < send.size(); ++i)
    {
        // A linear congruential step with fixed constants, so a seed always yields the same
        // sequence.
        seed = seed * 1664525u + 1013904223u;
        // Frames 6000 to 19999 are silent, and only the tail sounds through them.
        const auto quiet = i >= 6000 && i < 20000;
        // The top 24 bits divided by 2^24 give a value in [0, 1), which is shifted to [-0.5, 0.5).
        send[i] = quiet ? 0.0f : static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }

    return send;
}

// The stereo and mono outputs as they were when the reverb gained its multichannel outputs:
// sessions made before sound the same, sample for sample.
TEST(DistanceReverb, StereoAndMonoOutputsStaySampleForSampleAsTheyWere)
{
    // One rate and the three fingerprints expected at it.
    struct Pinned
    {
        double rate;
        std::uint64_t left, right, mono;
    };

    constexpr Pinned cases[] = {
        { 44100.0, 0x2028fa2bc64d1201ull, 0x943701417ea6bd23ull, 0x9b789c70d276e65bull },
        { 48000.0, 0x22ccfc1e27a8b0b6ull, 0x232709610c30c7d6ull, 0xe15ae556bb5bc6f2ull },
    };

    constexpr int length = 30000;
    // Different seeds give the two sides different sends.
    const auto sendLeft = pinnedSend(length, 1u), sendRight = pinnedSend(length, 2u);

    for (const auto& pinned : cases)
    {
        DistanceReverb stereo, mono;
        stereo.prepare(pinned.rate);
        mono.prepare(pinned.rate);
        std::vector<float> left(length, 0.0f), right(length, 0.0f), both(length, 0.0f);

        // Sixty blocks of 500 frames each.
        for (int start = 0; start < length; start += 500)
        {
            const auto n = std::min(500, length - start);
            stereo.process(sendLeft.data() + start, sendRight.data() + start, left.data() + start, right.data() + start,
                           n);
            // The mono reverb gets both sends but only one output.
            mono.process(sendLeft.data() + start, sendRight.data() + start, both.data() + start, nullptr, n);
        }

        // Confirms that the fingerprinted gap holds real reverb output rather than silence.
        EXPECT_GT(energy(left, 10000, 20000), 0.0) << "the tail rings on through the silent gap";
        EXPECT_EQ(fingerprint(left), pinned.left) << pinned.rate;
        EXPECT_EQ(fingerprint(right), pinned.right) << pinned.rate;
        EXPECT_EQ(fingerprint(both), pinned.mono) << pinned.rate;
    }
}
} // namespace

/*
 * Tests DistanceReverb's multichannel process, which spreads one reverb tail over the channels of
 * a DiffuseField, each with its own gain. The stereo field must reproduce the two-output process
 * sample for sample. Sixteen outputs must come out uncorrelated and each as loud as a stereo side.
 * Speaker fields share the stereo power with nothing on the LFE, and Ambisonic fields must sound
 * alike from every direction with their channels in diffuse proportions. Results may not depend on
 * block size, channels with no gain or no pointer stay untouched, and the fields' gain tables are
 * checked exactly.
 */
#include "space/DiffuseField.h"
#include "SamplingDecoder.h"
#include "dsp/DistanceReverb.h"
#include "space/AmbisonicEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
using flyvane::DiffuseField;
using flyvane::DistanceReverb;
using flyvane::SpeakerLayout;
using flyvane::SpeakerRole;
namespace test = flyvane::test;

// A linear congruential generator: the top 24 bits of each state are scaled by 2^-24 into [-0.5,
// 0.5). The same seed always gives the same samples, so test runs repeat exactly.
std::vector<float> noise(int frames, std::uint32_t seed)
{
    std::vector<float> samples(static_cast<size_t>(frames));

    for (auto& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }

    return samples;
}

std::vector<float> impulse(int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames), 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// The reverb's diffuse outputs for one send in both sides, in blocks; channels start at start.
test::Signals diffuseOutputs(double rate, const std::vector<float>& send, const DiffuseField& field, int blockSize,
                             float start = 0.0f)
{
    DistanceReverb reverb;
    reverb.prepare(rate);
    // The reverb adds into its outputs, so a nonzero start shows which channels it never wrote.
    test::Signals out(static_cast<size_t>(field.numChannels), std::vector<float>(send.size(), start));
    const auto frames = static_cast<int>(send.size());

    // The last block is whatever remains: 30000 frames in blocks of 257 gives 116 full blocks and
    // one block of 188.
    for (int from = 0; from < frames; from += blockSize)
    {
        std::vector<float*> pointers;

        for (auto& channel : out)
            pointers.push_back(channel.data() + from);

        // The same send goes to both sides.
        reverb.process(send.data() + from, send.data() + from, pointers.data(), field,
                       std::min(blockSize, frames - from));
    }

    return out;
}

double energy(const std::vector<float>& x, size_t from)
{
    auto sum = 0.0;

    for (auto i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];

    return sum;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    auto product = 0.0;

    for (auto i = from; i < a.size(); ++i)
        product += static_cast<double>(a[i]) * b[i];

    // Normalised cross-correlation from sample from on: 1 for identical shapes, near 0 for
    // independent ones.
    return product / std::sqrt(energy(a, from) * energy(b, from));
}

DiffuseField allSixteen()
{
    DiffuseField field;
    field.numChannels = 16;
    // Sixteen channels at unit gain give a third-order-sized field with no weighting.
    field.gains.fill(1.0f);
    return field;
}

TEST(DiffuseField, TheStereoFieldGivesTheStereoOutputsSampleForSample)
{
    constexpr int frames = 20000;
    const auto sendLeft = noise(frames, 11u), sendRight = noise(frames, 12u);

    for (const auto rate : { 44100.0, 48000.0 })
    {
        DistanceReverb stereo, diffuse;
        stereo.prepare(rate);
        diffuse.prepare(rate);
        std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
        test::Signals out(2, std::vector<float>(frames, 0.0f));

        for (int from = 0; from < frames; from += 480)
        {
            const auto n = std::min(480, frames - from);
            stereo.process(sendLeft.data() + from, sendRight.data() + from, left.data() + from, right.data() + from, n);
            std::array<float*, 2> pointers { out[0].data() + from, out[1].data() + from };
            diffuse.process(sendLeft.data() + from, sendRight.data() + from, pointers.data(), DiffuseField::stereo(),
                            n);
        }

        // Exact equality is required: the stereo field must be the same arithmetic as the
        // two-output path.
        EXPECT_EQ(out[0], left) << rate;
        EXPECT_EQ(out[1], right) << rate;
    }
}

// From 0.1 s on, all sixteen outputs of a dying tail (the impulse response) and of a steady one
// (under noise): no two are correlated, and each carries the energy of a stereo side.
TEST(DiffuseField, SixteenOutputsAreUncorrelatedAndEquallyLoud)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto frames = static_cast<int>(2.0 * rate);

        for (const auto& send : { impulse(frames), noise(frames, 51u) })
        {
            const auto out = diffuseOutputs(rate, send, allSixteen(), 512);
            // The first 0.1 s is skipped so that the onset, before the tail has built up, does not
            // count.
            const auto from = static_cast<size_t>(0.1 * rate);
            // Only the impulse has an exact zero at sample 1.
            const auto what = send[1] == 0.0f ? "tail" : "noise";

            std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
            DistanceReverb stereo;
            stereo.prepare(rate);
            stereo.process(send.data(), send.data(), left.data(), right.data(), frames);
            // side is one stereo output's energy, averaged over left and right; each of the
            // sixteen outputs must match it within 0.75 dB.
            const auto side = 0.5 * (energy(left, from) + energy(right, from));

            auto worst = 0.0;

            for (size_t a = 0; a < out.size(); ++a)
            {
                EXPECT_NEAR(10.0 * std::log10(energy(out[a], from) / side), 0.0, 0.75)
                    << rate << ", " << what << ", output " << a;

                for (size_t b = a + 1; b < out.size(); ++b)
                    worst = std::max(worst, std::abs(correlation(out[a], out[b], from)));
            }

            EXPECT_LT(worst, 0.2) << rate << ", " << what;
        }
    }
}

TEST(DiffuseField, SpeakersShareTheStereoPowerEquallyAndTheLfeGetsNone)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 96000;
    const auto send = noise(frames, 21u);
    const auto from = static_cast<size_t>(0.1 * rate);

    DistanceReverb stereo;
    stereo.prepare(rate);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    stereo.process(send.data(), send.data(), left.data(), right.data(), frames);
    const auto stereoPower = energy(left, from) + energy(right, from);

    for (const auto& layout :
         { SpeakerLayout::fivePointOne(), SpeakerLayout::sevenPointOne(), SpeakerLayout::sevenPointOnePointFour() })
    {
        const auto field = DiffuseField::forSpeakers(layout);
        ASSERT_EQ(field.numChannels, layout.size());
        // Prefilling with 0.25 lets the test prove that the LFE channel is never written, and then
        // subtract the offset from the rest.
        const auto out = diffuseOutputs(rate, send, field, 512, 0.25f);
        const auto lfe = static_cast<size_t>(layout.channelOf(SpeakerRole::lowFrequency));
        // Each speaker except the LFE should carry stereoPower divided by that count. For 5.1 that
        // is 5 speakers, each with gain² = 2/5 of a side, which sum to two sides.
        const auto speakers = layout.size() - 1;

        for (const auto s : out[lfe])
            ASSERT_EQ(s, 0.25f) << layout.size();

        auto total = 0.0;
        std::vector<std::vector<float>> heard;

        for (size_t c = 0; c < out.size(); ++c)
        {
            if (c == lfe)
                continue;

            std::vector<float> channel(out[c].size());

            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = out[c][i] - 0.25f;

            const auto e = energy(channel, from);
            EXPECT_NEAR(10.0 * std::log10(e * speakers / stereoPower), 0.0, 1.0) << layout.size() << ", channel " << c;
            total += e;
            heard.push_back(channel);
        }

        EXPECT_NEAR(10.0 * std::log10(total / stereoPower), 0.0, 0.5) << layout.size();

        for (size_t a = 0; a < heard.size(); ++a)
            for (size_t b = a + 1; b < heard.size(); ++b)
                EXPECT_LT(std::abs(correlation(heard[a], heard[b], from)), 0.2)
                    << layout.size() << ": " << a << ", " << b;
    }
}

// Decoded on a dense set of directions, the reverb's Ambisonic field is as loud from everywhere,
// where a single source encoded alongside it for comparison stands out by many decibels; and its
// W has the stereo reverb's total power.
TEST(DiffuseField, AnAmbisonicDiffuseFieldIsAsLoudFromEveryDirection)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 96000;
    const auto from = static_cast<int>(0.1 * rate);
    const auto send = impulse(frames);

    DistanceReverb stereo;
    stereo.prepare(rate);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    stereo.process(send.data(), send.data(), left.data(), right.data(), frames);
    const auto stereoPower = energy(left, static_cast<size_t>(from)) + energy(right, static_cast<size_t>(from));

    for (int order = 1; order <= 3; ++order)
    {
        // Ambisonic order n has (n+1)² channels: 4, 9 and 16 for orders 1 to 3.
        const auto out = diffuseOutputs(rate, send, DiffuseField::forAmbisonics(order), 512);
        ASSERT_EQ(static_cast<int>(out.size()), (order + 1) * (order + 1));
        // Channel 0 is W, which alone must carry the stereo reverb's total power.
        EXPECT_NEAR(10.0 * std::log10(energy(out[0], static_cast<size_t>(from)) / stereoPower), 0.0, 0.5) << order;

        const test::SamplingDecoder decoder(order, 2000);
        const auto spread = [&](const test::Signals& signals)
        {
            // Energies of the decoded signals over 2000 directions, from 0.1 s to the end; the
            // spread is loudest over quietest in dB.
            const auto e = decoder.energies(signals, from, frames);
            return 10.0 * std::log10(*std::max_element(e.begin(), e.end()) / *std::min_element(e.begin(), e.end()));
        };

        const auto diffuseSpread = spread(out);
        EXPECT_LT(diffuseSpread, 1.0) << order;

        // A point source with the same tail, for comparison.
        test::Signals point(out.size(), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        // Sixteen slots cover the largest order tested, and unused ones stay null.
        std::array<float*, 16> pointers {};

        for (size_t a = 0; a < point.size(); ++a)
            pointers[a] = point[a].data();

        // The stereo reverb's left tail, encoded from azimuth 40 and elevation 10 degrees, stands
        // in one direction and must spread by more than 15 dB.
        flyvane::AmbisonicEncoder(order).addEncoded(left.data(), flyvane::Direction::fromDegrees(40.0, 10.0),
                                                    pointers.data(), frames);
        const auto pointSpread = spread(point);
        EXPECT_GT(pointSpread, 15.0) << order;
        std::printf("order %d: diffuse field %.2f dB from loudest to quietest direction, a point source %.1f dB\n",
                    order, diffuseSpread, pointSpread);
    }
}

// A field that really arrives alike from everywhere: 600 independent noises from directions spread
// evenly over the sphere, each encoded on its own. The reverb's channels must stand to its W as
// that field's channels stand to its W.
TEST(DiffuseField, TheAmbisonicChannelsStandToWAsInAFieldArrivingFromEverywhere)
{
    constexpr int frames = 4800, sources = 600;
    // Only the decoder's 600 evenly spread directions are used here, as source positions.
    const test::SamplingDecoder spread(1, sources);
    test::Signals field(16, std::vector<float>(frames, 0.0f));
    std::array<float*, 16> pointers {};

    for (size_t a = 0; a < 16; ++a)
        pointers[a] = field[a].data();

    // One long stream, a stretch of it per source: streams from neighbouring seeds would be alike.
    const flyvane::AmbisonicEncoder encoder(3);
    // Each source gets its own disjoint stretch of 4800 samples from one stream.
    const auto stream = noise(frames * sources, 71u);

    for (int k = 0; k < sources; ++k)
        encoder.addEncoded(stream.data() + static_cast<size_t>(k) * frames, spread.direction(k), pointers.data(),
                           frames);

    constexpr double rate = 48000.0;
    const auto reverb = diffuseOutputs(rate, noise(96000, 61u), DiffuseField::forAmbisonics(3), 512);
    const auto from = static_cast<size_t>(0.1 * rate);

    for (size_t a = 1; a < 16; ++a)
    {
        // The reference field has no onset, so all of it counts, while the reverb skips its first
        // 0.1 s. Each of the reverb's channel-to-W ratios must fall within 1 dB of the reference
        // ratio.
        const auto expected = 10.0 * std::log10(energy(field[a], 0) / energy(field[0], 0));
        const auto heard = 10.0 * std::log10(energy(reverb[a], from) / energy(reverb[0], from));
        EXPECT_NEAR(heard, expected, 1.0) << "ACN " << a;
    }
}

TEST(DiffuseField, BlockSizesDoNotChangeASingleSampleOfAnyOutput)
{
    const auto send = noise(30000, 31u);
    // One block of all 30000 frames is the reference. The block sizes 1, 7 and 257 leave ragged
    // last blocks.
    const auto whole = diffuseOutputs(44100.0, send, allSixteen(), 30000);

    for (const auto blockSize : { 1, 7, 256, 257, 1000 })
        EXPECT_EQ(diffuseOutputs(44100.0, send, allSixteen(), blockSize), whole) << blockSize;
}

TEST(DiffuseField, ChannelsWithoutAGainOrAnOutputAreLeftAsTheyAre)
{
    constexpr int frames = 5000;
    auto field = allSixteen();
    // A zero, a NaN and an infinite gain, plus a null output pointer for channel 7, each mark a
    // channel that must be left as it is.
    field.gains[2] = 0.0f;
    field.gains[5] = std::numeric_limits<float>::quiet_NaN();
    field.gains[9] = std::numeric_limits<float>::infinity();

    DistanceReverb reverb;
    reverb.prepare(48000.0);
    const auto send = noise(frames, 41u);
    test::Signals out(16, std::vector<float>(frames, 0.5f));
    std::vector<float*> pointers;

    for (auto& channel : out)
        pointers.push_back(channel.data());

    pointers[7] = nullptr;
    // The right send is null here; the test requires only finite outputs and untouched marked
    // channels.
    reverb.process(send.data(), nullptr, pointers.data(), field, frames);

    for (size_t c = 0; c < out.size(); ++c)
    {
        // Every other channel must have been changed by the reverb.
        const auto untouched = c == 2 || c == 5 || c == 7 || c == 9;
        EXPECT_EQ(std::all_of(out[c].begin(), out[c].end(), [](float s) { return s == 0.5f; }), untouched) << c;

        for (const auto s : out[c])
            ASSERT_TRUE(std::isfinite(s)) << c;
    }

    // No outputs at all, or an unprepared reverb: nothing happens.
    reverb.process(send.data(), send.data(), nullptr, field, frames);
    DistanceReverb unprepared;
    unprepared.process(send.data(), send.data(), pointers.data(), field, frames);
}

TEST(DiffuseField, FieldsGiveEachLayoutTheStereoTotalAndAmbisonicsTheirDiffuseLevels)
{
    const auto fiveOne = DiffuseField::forSpeakers(SpeakerLayout::fivePointOne());
    EXPECT_EQ(fiveOne.numChannels, 6);

    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(fiveOne.gains[static_cast<size_t>(c)], c == 3 ? 0.0f : std::sqrt(2.0f / 5.0f)) << c;

    const auto third = DiffuseField::forAmbisonics(3);
    EXPECT_EQ(third.numChannels, 16);
    // The gains follow sqrt(2/(2l+1)) for degree l: sqrt 2 for W, then sqrt(2/3), sqrt(2/5) and
    // sqrt(2/7). Each degree's 2l+1 channels therefore add up to a power of 2 sides.
    const std::array<float, 16> expected { 1.4142136f, 0.8164966f, 0.8164966f, 0.8164966f, 0.6324555f, 0.6324555f,
                                           0.6324555f, 0.6324555f, 0.6324555f, 0.5345225f, 0.5345225f, 0.5345225f,
                                           0.5345225f, 0.5345225f, 0.5345225f, 0.5345225f };

    for (size_t c = 0; c < 16; ++c)
        EXPECT_FLOAT_EQ(third.gains[c], expected[c]) << c;

    EXPECT_EQ(DiffuseField::forAmbisonics(1).numChannels, 4);
    EXPECT_EQ(DiffuseField::forAmbisonics(2).numChannels, 9);
}
} // namespace

/*
 * Tests ambisonicMixAndOutputStage, which blends dry and wet channels by a mix percentage, applies
 * gain, clips, and writes the result into the dry buffers. Buffers holds both sets and runs the
 * stage over all or part of them. The tests show the clip is driven by W alone: every channel is
 * scaled by the clipper's gain at W, so the direction a decoder hears survives. They also cover
 * the fallbacks for a zero, tiny, infinite or NaN W, and show that block size changes no sample.
 */
#include "space/AmbisonicOutputStage.h"
#include "SamplingDecoder.h"
#include "dsp/GainStages.h"
#include "passes/LevelLaw.h"
#include "passes/Pass.h"
#include "space/AmbisonicEncoder.h"
#include "stereo/MotionStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using flyvane::AmbisonicEncoder;
using flyvane::Direction;
namespace test = flyvane::test;

// One dry and one wet signal per channel, all zeroed; the stage reads wet and overwrites dry.
struct Buffers
{
    test::Signals dry, wet;

    Buffers(int channels, int frames)
        : dry(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f)),
          wet(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f))
    {
    }

    // Points every channel at frame from and runs count frames. A negative count takes the full
    // length of dry[0], which only fits from = 0.
    void run(float mix, float gain, int from = 0, int count = -1)
    {
        std::vector<float*> d;
        std::vector<const float*> w;

        for (size_t a = 0; a < dry.size(); ++a)
        {
            d.push_back(dry[a].data() + from);
            w.push_back(wet[a].data() + from);
        }

        flyvane::ambisonicMixAndOutputStage(d.data(), w.data(), static_cast<int>(dry.size()),
                                            count < 0 ? static_cast<int>(dry[0].size()) : count, mix, gain);
    }
};

// A source of amplitude A held at an oblique direction, in every frame: W is A, and every other
// channel A times its gain. Clipped by the stage at any drive, W comes out as the mono clipper
// gives it, and every channel still stands to W as the direction's gain does.
TEST(AmbisonicOutputStage, TheClipFollowsWAndEveryChannelKeepsItsShareOfIt)
{
    const auto direction = Direction::fromDegrees(-50.0, 25.0);
    std::array<float, 16> h {};
    AmbisonicEncoder::gains(3, direction, h.data());

    for (const auto amplitude : { 0.3f, 0.9f, 1.0f, 2.5f, 8.0f, -3.0f })
        for (const auto gain : { 0.25f, 1.0f, 2.0f })
            for (const auto mix : { 0.0f, 100.0f })
            {
                Buffers b(16, 8);
                // Mix is a percentage: at 100 the source goes in wet and at 0 in dry, so both ends
                // of the blend are checked.
                auto& source = mix > 50.0f ? b.wet : b.dry;

                for (size_t a = 0; a < 16; ++a)
                    source[a].assign(8, amplitude * h[a]);

                b.run(mix, gain);
                // ACN 0's gain is 1, so the source's W is the amplitude and the expected W is the
                // clipper applied to amplitude times gain; ASSERT_EQ requires the very same float.
                const auto w = flyvane::clipShape(amplitude * gain);

                for (size_t i = 0; i < 8; ++i)
                {
                    ASSERT_EQ(b.dry[0][i], w) << amplitude << ", " << gain << ", " << mix;

                    // Every other channel must be the clipped W times its direction gain, so the
                    // clip scaled it by the same factor as W.
                    for (size_t a = 1; a < 16; ++a)
                        ASSERT_NEAR(b.dry[a][i], w * h[a], 2.0e-6f)
                            << amplitude << ", " << gain << ", " << mix << ", ACN " << a;
                }
            }
}

// A loud noise source at a known direction, clipped hard: a decoder still hears it from there.
TEST(AmbisonicOutputStage, AHardClipLeavesTheDirectionADecoderHears)
{
    constexpr int frames = 4800;
    const auto direction = Direction::fromDegrees(140.0, -20.0);
    Buffers b(16, frames);
    std::vector<float> noise(frames);
    std::uint32_t seed = 9u;

    for (auto& s : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        // Noise in [-3, 3), driven by gain 4, puts W past 0.99 in more than half the frames, so
        // the decoder must find the direction through a hard clip.
        s = 6.0f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }

    std::array<float*, 16> wet {};

    for (size_t a = 0; a < 16; ++a)
        wet[a] = b.wet[a].data();

    AmbisonicEncoder(3).addEncoded(noise.data(), direction, wet.data(), frames);
    b.run(100.0f, 4.0f);

    auto clippedFrames = 0;

    for (const auto s : b.dry[0])
        clippedFrames += std::abs(s) > 0.99f ? 1 : 0;

    EXPECT_GT(clippedFrames, frames / 2);

    const test::SamplingDecoder decoder(3);
    EXPECT_LT(decoder.loudest(b.dry, 0, frames).degreesTo(direction), 3.0);
}

TEST(AmbisonicOutputStage, MixBlendsDryAndWetInEveryChannelBeforeTheGainAndTheClip)
{
    constexpr int frames = 13;
    Buffers b(9, frames);

    for (size_t a = 0; a < 9; ++a)
        for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
        {
            b.dry[a][i] = 0.02f * static_cast<float>(a) - 0.01f * static_cast<float>(i);
            b.wet[a][i] = 0.3f - 0.015f * static_cast<float>(a + i);
        }

    // A full copy of both buffers, kept because run overwrites dry.
    const auto before = b;
    constexpr float mix = 30.0f, gain = 1.5f;
    b.run(mix, gain);

    for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
    {
        // Mix 30 weights wet by 0.3 and dry by 0.7, and the gain of 1.5 applies before the clip.
        const auto blend = [&](size_t a) { return (0.7f * before.dry[a][i] + 0.3f * before.wet[a][i]) * gain; };
        const auto w = blend(0);
        // Every channel takes the clipper's gain at the blended W, or the slope at zero, 1.5, when
        // W is below 1e-30. In frame 0, W is (0.7 * 0 + 0.3 * 0.3) * 1.5 = 0.135, so each channel
        // there is scaled by clipShape(0.135) / 0.135.
        const auto clipGain = std::abs(w) > 1.0e-30f ? flyvane::clipShape(w) / w : 1.5f;

        for (size_t a = 0; a < 9; ++a)
            ASSERT_NEAR(b.dry[a][i], blend(a) * clipGain, 1.0e-6f) << a << ", " << i;
    }
}

// Where W is silent or too small to divide by, the rest get the clipper's slope at zero, 1.5; a
// NaN stays in W; an infinite W clips to 1 and silences the rest.
TEST(AmbisonicOutputStage, WithoutAUsableWTheRestTakeTheClippersSlopeAtZero)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        float w, x;
        float expectedW, expectedX;
    };

    // Each row gives W and channel 3 in, then both out. A W of 0 stays 0 and lifts 0.2 to 0.3; a W
    // of plus or minus infinity clips to plus or minus 1 and zeroes the rest.
    const Case cases[] = {
        { 0.0f, 0.2f, 0.0f, 0.3f },     { 1.0e-35f, 0.2f, 1.5e-35f, 0.3f }, { -1.0e-38f, -0.4f, -1.5e-38f, -0.6f },
        { infinity, 0.5f, 1.0f, 0.0f }, { -infinity, 0.5f, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Buffers b(4, 5);
        b.dry[0].assign(5, c.w);
        b.dry[3].assign(5, c.x);
        b.run(0.0f, 1.0f);

        for (size_t i = 0; i < 5; ++i)
        {
            // The tolerance is relative to the expected W, so a W expected to be 0 must be exactly
            // 0.
            EXPECT_NEAR(b.dry[0][i], c.expectedW, std::abs(c.expectedW) * 1.0e-5f) << c.w;
            EXPECT_NEAR(b.dry[3][i], c.expectedX, 1.0e-6f) << c.w;
            // Channel 1 starts at 0 and must stay 0, not become NaN, even when W is infinite.
            EXPECT_EQ(b.dry[1][i], 0.0f) << c.w;
        }
    }

    // A NaN W must stay NaN while channel 2, at 0.1, still takes the slope 1.5 to 0.15.
    Buffers b(4, 5);
    b.dry[0].assign(5, nan);
    b.dry[2].assign(5, 0.1f);
    b.run(0.0f, 1.0f);

    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(std::isnan(b.dry[0][i]));
        EXPECT_FLOAT_EQ(b.dry[2][i], 0.15f);
    }
}

TEST(AmbisonicOutputStage, BlockSizesDoNotChangeASingleSample)
{
    constexpr int frames = 1001;
    Buffers whole(16, frames);

    for (size_t a = 0; a < 16; ++a)
        for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
        {
            whole.dry[a][i] = std::sin(0.013f * static_cast<float>(i * (a + 1))) * 2.0f;
            whole.wet[a][i] = std::cos(0.007f * static_cast<float>(i + a)) * 1.5f;
        }

    // The unprocessed inputs, so each block size starts from the same buffers that whole did.
    const auto source = whole;
    whole.run(60.0f, 1.3f);

    for (const auto blockSize : { 1, 3, 64, 500 })
    {
        auto sliced = source;

        for (int from = 0; from < frames; from += blockSize)
            sliced.run(60.0f, 1.3f, from, std::min(blockSize, frames - from));

        // Exact equality: slicing into blocks of 1, 3, 64 or 500 frames must reproduce every
        // float.
        EXPECT_EQ(sliced.dry, whole.dry) << blockSize;
    }
}
} // namespace

// The input and output stages: the soft clipper, and the block kernels that must give its bits.

#include "dsp/GainStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

TEST(SoftClip, FollowsTheCubicAndClipsAtFullScale)
{
    struct Case
    {
        float x, driveDb, expected;
    };
    // With no drive the shape is 1.5x − 0.5x³ below full scale: 0.5 gives 0.75 − 0.0625 = 0.6875.
    // A 12 dB drive takes 0.3 past 1, so it clips; infinities clip to ±1 even at −12 dB.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },    { 0.5f, 0.0f, 0.6875f }, { 0.6875f, 0.0f, 0.8687744f }, { -0.5f, 0.0f, -0.6875f },
        { 1.0f, 0.0f, 1.0f },    { -1.0f, 0.0f, -1.0f },  { 1.5f, 0.0f, 1.0f },          { -1.5f, 0.0f, -1.0f },
        { 1.0e30f, 0.0f, 1.0f }, { inf, 0.0f, 1.0f },     { -inf, 0.0f, -1.0f },         { 0.3f, 12.0f, 1.0f },
        { -0.3f, 12.0f, -1.0f }, { 0.9f, -100.0f, 0.0f }, { inf, -12.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(flyvane::softClip(c.x, c.driveDb), c.expected) << c.x << " at " << c.driveDb << " dB";

    // Applying the clipper twice must give exactly the bits of the third case, not just a value
    // within float tolerance.
    EXPECT_EQ(flyvane::softClip(flyvane::softClip(0.5f, 0.0f), 0.0f), 0.8687744f);
}

TEST(SoftClip, LetsNaNThrough)
{
    // NaN is never clamped to ±1 at any drive.
    for (const auto drive : { 0.0f, 12.0f, -12.0f })
        EXPECT_TRUE(std::isnan(flyvane::softClip(nan, drive)));
}

TEST(SoftClip, IsTheShapeAfterTheDecibelGain)
{
    // The 0.013 step covers both the cubic region and the clipped region on each side.
    for (const auto drive : { -12.0f, -3.5f, 0.0f, 7.25f, 12.0f })
        for (auto x = -2.0f; x <= 2.0f; x += 0.013f)
            ASSERT_EQ(flyvane::softClip(x, drive), flyvane::clipShape(x * flyvane::decibelsToGain(drive)));
}

TEST(BlockStages, GiveTheScalarClippersBitsForEverySample)
{
    // Awkward values first, then a sweep; 1001 and 1005 samples leave tails that are not whole
    // batches of the widest kernels (eight) or of the portable ones (four).
    std::vector<float> all = { nan, inf, -inf, 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0f, -1.0f, 3.0e38f };

    while (all.size() < 1005)
        all.push_back(-1.5f + static_cast<float>(all.size()) * 0.003f);

    // Compares bits, so NaN matches NaN and −0 differs from +0, where == would get both wrong.
    const auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };

    for (const auto n : { 1001, 1005 })
        for (const auto gain : { 1.0f, 0.25118864f, 3.9810717f })
        {
            const std::vector<float> values(all.begin(), all.begin() + n);
            auto input = values;
            flyvane::inputStage(input.data(), n, gain);

            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_TRUE(sameBits(input[i], flyvane::clipShape(values[i] * gain))) << values[i] << " x " << gain;

            for (const auto mix : { 0.0f, 37.5f, 100.0f })
            {
                auto dry = values;
                // Reversed, so each dry sample meets a different partner; for example, the leading
                // NaN mixes with the last sweep value.
                std::vector<float> wet(values.rbegin(), values.rend());
                flyvane::mixAndOutputStage(dry.data(), wet.data(), n, mix, gain);

                for (size_t i = 0; i < values.size(); ++i)
                {
                    // The mix is a percentage: at 37.5, m is 0.375 and the dry weight is 0.625.
                    const auto m = mix / 100.0f;
                    // The output stage must match mixing, then the gain, then the 0 dB clipper, in
                    // that order.
                    const auto expected = flyvane::softClip(((1.0f - m) * values[i] + m * wet[i]) * gain, 0.0f);
                    ASSERT_TRUE(sameBits(dry[i], expected)) << values[i] << " and " << wet[i] << " at mix " << mix;
                }
            }
        }
}
} // namespace

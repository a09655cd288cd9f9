/*
 * Tests CrossFader, a linear fade from one value to another that lasts 10 ms at sampleRate. Each
 * call to process returns the blend and advances one step. Once the fade has run its length,
 * finished is set and the target is returned unchanged. reset starts the fade over, and a new rate
 * takes effect from the next call.
 */
#include "dsp/CrossFader.h"

#include <gtest/gtest.h>

namespace
{
struct RateCase
{
    float sampleRate;
    int length;
};

// The length is the rate divided by 100, i.e. 10 ms of steps: 48000 Hz gives 480.
constexpr RateCase rates[] = { { 44100.0f, 441 }, { 48000.0f, 480 }, { 96000.0f, 960 }, { 192000.0f, 1920 } };

TEST(CrossFader, WeightsRiseByOneStepPerCallAndHoldTheTargetAfterTenMilliseconds)
{
    for (const auto& c : rates)
    {
        SCOPED_TRACE(c.sampleRate);
        CrossFader fade;
        fade.sampleRate = c.sampleRate;

        // With from = 0 and to = 1 the result is the weight given to "to".
        for (int k = 0; k < c.length; ++k)
        {
            ASSERT_FALSE(fade.finished) << k;
            // The weight is exactly k/length, computed in float, so equality is required rather
            // than nearness.
            ASSERT_EQ(fade.process(0.0f, 1.0f), static_cast<float>(k) / static_cast<float>(c.length)) << k;
        }

        // Call number length+1 is the first to give the full target and mark the fade finished.
        EXPECT_EQ(fade.process(0.0f, 1.0f), 1.0f);
        EXPECT_TRUE(fade.finished);

        // Once finished, the "from" value no longer matters.
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(fade.process(5.0f, -3.0f), -3.0f);
    }
}

TEST(CrossFader, BlendsLinearlyBetweenArbitraryValues)
{
    CrossFader fade;
    // The first call gives all "from". With no rate set, the second call's step of 1/441 matches
    // 44100 Hz.
    EXPECT_EQ(fade.process(2.0f, 7.0f), 2.0f);

    const auto a = 1.0f / 441.0f;
    EXPECT_EQ(fade.process(2.0f, 7.0f), (1.0f - a) * 2.0f + a * 7.0f);
}

TEST(CrossFader, ResetStartsTheFadeOverAtTheCurrentRate)
{
    CrossFader fade;

    for (int k = 0; k < 500; ++k)
        fade.process(0.0f, 1.0f);

    ASSERT_TRUE(fade.finished);
    // The rate is set after reset yet still gives steps of 1/480, so the length is taken at the
    // next process rather than at reset.
    fade.reset();
    fade.sampleRate = 48000.0f;

    EXPECT_FALSE(fade.finished);
    EXPECT_EQ(fade.position, 0);
    EXPECT_EQ(fade.process(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(fade.process(0.0f, 1.0f), 1.0f / 480.0f);
}

TEST(CrossFader, RatesTooLowForOneStepOrAbsurdlyHighStayDefined)
{
    struct Case
    {
        float sampleRate;
        float firstResult;
    };
    // Below 100 Hz the fade is shorter than a sample and jumps straight to the target.
    const Case cases[] = { { 1.0f, 1.0f }, { 99.0f, 1.0f }, { 1.0e12f, 0.0f }, { 3.0e38f, 0.0f } };

    for (const auto& c : cases)
    {
        CrossFader fade;
        fade.sampleRate = c.sampleRate;
        EXPECT_EQ(fade.process(0.0f, 1.0f), c.firstResult) << c.sampleRate;

        const auto second = fade.process(0.0f, 1.0f);
        EXPECT_GE(second, 0.0f);
        EXPECT_LE(second, 1.0f);
    }
}
} // namespace

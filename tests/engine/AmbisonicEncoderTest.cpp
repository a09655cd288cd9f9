/*
 * Tests AmbisonicEncoder against AmbiX spherical-harmonic gains computed here by a direct formula.
 * The formula itself is first checked at cardinal directions and against the test decoder's
 * harmonic. Encoded output is then checked sample by sample for held directions and for runs of
 * per-frame directions. Further tests cover splitting a run into pieces, which must change
 * nothing, and unusable direction vectors. Finally, a noise source moved along test courses is
 * encoded, and a SamplingDecoder must find its energy near the course in each 10 ms window, within
 * a bound that tightens with order.
 */
#include "space/AmbisonicEncoder.h"
#include "Courses.h"
#include "SamplingDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using flyvane::AmbisonicEncoder;
using flyvane::Direction;
using flyvane::DirectionRun;
namespace test = flyvane::test;

// AmbiX gains written out by hand: ACN = n^2 + n + m, N(n, m) = sqrt((2 - delta(m, 0)) (n - |m|)! /
// (n + |m|)!), times the associated Legendre function of sin(elevation) (no Condon-Shortley
// phase), times cos(m azimuth) for m >= 0 and sin(|m| azimuth) for m < 0.
std::array<double, 16> handWrittenAmbiX(double azimuthDegrees, double elevationDegrees)
{
    // Azimuth and elevation go to radians; s and c, the sine and cosine of elevation, are all the
    // Legendre terms need.
    const auto p = azimuthDegrees * test::pi / 180.0, t = elevationDegrees * test::pi / 180.0;
    const auto s = std::sin(t), c = std::cos(t);
    // Called only with m >= 0, the |m| of the formula above. For example N(2, 2) = sqrt(2 * 0! /
    // 4!) = sqrt(1/12), about 0.2887, which times 3 gives the 0.8660254 expected for ACN 8 at the
    // front.
    const auto N = [](int n, int m)
    { return std::sqrt((m == 0 ? 1.0 : 2.0) * test::factorial(n - m) / test::factorial(n + m)); };

    // Entries are in ACN order. At the front s = 0 and c = 1, so ACN 6 becomes N(2, 0) * (0 - 1) /
    // 2 = -0.5 and ACN 3 becomes N(1, 1) * cos 0 = 1.
    return {
        1.0,                                                   // 0  W  (0, 0)
        N(1, 1) * c * std::sin(p),                             // 1  Y  (1, -1)
        N(1, 0) * s,                                           // 2  Z  (1, 0)
        N(1, 1) * c * std::cos(p),                             // 3  X  (1, 1)
        N(2, 2) * 3.0 * c * c * std::sin(2.0 * p),             // 4  V  (2, -2)
        N(2, 1) * 3.0 * s * c * std::sin(p),                   // 5  T  (2, -1)
        N(2, 0) * (3.0 * s * s - 1.0) / 2.0,                   // 6  R  (2, 0)
        N(2, 1) * 3.0 * s * c * std::cos(p),                   // 7  S  (2, 1)
        N(2, 2) * 3.0 * c * c * std::cos(2.0 * p),             // 8  U  (2, 2)
        N(3, 3) * 15.0 * c * c * c * std::sin(3.0 * p),        // 9  Q  (3, -3)
        N(3, 2) * 15.0 * s * c * c * std::sin(2.0 * p),        // 10 O  (3, -2)
        N(3, 1) * 1.5 * (5.0 * s * s - 1.0) * c * std::sin(p), // 11 M  (3, -1)
        N(3, 0) * (5.0 * s * s * s - 3.0 * s) / 2.0,           // 12 K  (3, 0)
        N(3, 1) * 1.5 * (5.0 * s * s - 1.0) * c * std::cos(p), // 13 L  (3, 1)
        N(3, 2) * 15.0 * s * c * c * std::cos(2.0 * p),        // 14 N  (3, 2)
        N(3, 3) * 15.0 * c * c * c * std::cos(3.0 * p),        // 15 P  (3, 3)
    };
}

struct KnownDirection
{
    const char* name;
    double azimuth, elevation;
};

// The horizontal axes, straight up, and two off-axis points, so positive, negative and zero values
// of both azimuth and elevation appear.
const KnownDirection knownDirections[] = {
    { "front", 0.0, 0.0 },     { "left", 90.0, 0.0 },   { "up", 0.0, 90.0 },
    { "oblique", 35.0, 25.0 }, { "right", -90.0, 0.0 }, { "behind, right and below", -120.0, -40.0 },
};

TEST(AmbisonicEncoder, TheHandWrittenGainsAreAmbiXAtTheCardinalDirections)
{
    // The first-order AmbiX gains themselves, and a few of the higher orders' values by heart.
    struct Known
    {
        double azimuth, elevation;
        int acn;
        double value;
    };

    // Each row is azimuth and elevation in degrees, an ACN, and the gain the formula must give
    // there to within 1e-6.
    const Known values[] = {
        { 0, 0, 0, 1.0 },         { 0, 0, 1, 0.0 },         { 0, 0, 2, 0.0 },          { 0, 0, 3, 1.0 },
        { 90, 0, 0, 1.0 },        { 90, 0, 1, 1.0 },        { 90, 0, 2, 0.0 },         { 90, 0, 3, 0.0 },
        { 0, 90, 0, 1.0 },        { 0, 90, 1, 0.0 },        { 0, 90, 2, 1.0 },         { 0, 90, 3, 0.0 },
        { 0, 0, 6, -0.5 },        { 0, 0, 8, 0.8660254 },   { 0, 0, 13, -0.6123724 },  { 0, 0, 15, 0.7905694 },
        { 90, 0, 8, -0.8660254 }, { 90, 0, 9, -0.7905694 }, { 90, 0, 11, -0.6123724 }, { 0, 90, 6, 1.0 },
        { 0, 90, 12, 1.0 },       { 0, 90, 4, 0.0 },
    };

    for (const auto& known : values)
        EXPECT_NEAR(handWrittenAmbiX(known.azimuth, known.elevation)[static_cast<size_t>(known.acn)], known.value,
                    1.0e-6)
            << "ACN " << known.acn << " at " << known.azimuth << ", " << known.elevation;
}

TEST(AmbisonicEncoder, EncodesTheHandWrittenAmbiXGainsAtEveryOrder)
{
    // For each order from 1 to 3, all of the order's gains from gains() are checked. The output of
    // one addEncoded call over 11 frames is checked sample by sample.
    for (int order = 1; order <= 3; ++order)
    {
        AmbisonicEncoder encoder(order);
        ASSERT_EQ(encoder.numChannels(), (order + 1) * (order + 1));

        for (const auto& known : knownDirections)
        {
            const auto expected = handWrittenAmbiX(known.azimuth, known.elevation);
            const auto direction = Direction::fromDegrees(known.azimuth, known.elevation);

            // A held direction, and a run of frames moving along it (one sample of 1 each).
            std::array<float, 16> held {};
            // held starts zeroed, and only its first numChannels entries are compared.
            AmbisonicEncoder::gains(order, direction, held.data());

            constexpr int frames = 11;
            // A source of 1 in every frame makes each output sample equal the gain for that
            // frame's direction. The x, y, z arrays repeat one direction, so every frame expects
            // the same gains.
            std::vector<float> one(frames, 1.0f), x(frames, direction.x), y(frames, direction.y),
                z(frames, direction.z);
            test::Signals out(16, std::vector<float>(frames, 0.0f));
            std::array<float*, 16> pointers {};

            for (size_t a = 0; a < 16; ++a)
                pointers[a] = out[a].data();

            // The output buffers start at 0, so what addEncoded adds is exactly what is compared.
            encoder.addEncoded(one.data(), DirectionRun { x.data(), y.data(), z.data() }, pointers.data(), frames);

            for (int a = 0; a < encoder.numChannels(); ++a)
            {
                const auto k = static_cast<size_t>(a);
                EXPECT_NEAR(held[k], expected[k], 2.0e-6) << known.name << ", order " << order << ", ACN " << a;

                for (int i = 0; i < frames; ++i)
                    ASSERT_NEAR(out[k][static_cast<size_t>(i)], expected[k], 2.0e-6)
                        << known.name << ", order " << order << ", ACN " << a << ", frame " << i;
            }

            // Nothing beyond the order's channels.
            for (size_t a = static_cast<size_t>(encoder.numChannels()); a < 16; ++a)
                EXPECT_EQ(out[a][0], 0.0f) << known.name << ", order " << order;
        }
    }
}

TEST(AmbisonicEncoder, TheTestDecodersHarmonicsAreTheHandWrittenOnes)
{
    // Samples a 15 by 20 degree grid from pole to pole. The test decoder's harmonic must match the
    // formula to 1e-12, so the decoder that later tests rely on shares its convention.
    for (int e = -90; e <= 90; e += 15)
        for (int a = -180; a < 180; a += 20)
        {
            const auto expected = handWrittenAmbiX(a, e);

            for (int acn = 0; acn < 16; ++acn)
                ASSERT_NEAR(test::harmonic(acn, a * test::pi / 180.0, e * test::pi / 180.0),
                            expected[static_cast<size_t>(acn)], 1.0e-12)
                    << "ACN " << acn << " at " << a << ", " << e;
        }
}

// A linear congruential step per sample; the top 24 bits divided by 2^24 give [0, 1), shifted to
// [-0.5, 0.5). The same seed always gives the same samples, so encodings can be compared exactly.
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

// Encodes source along course in pieces of runLength frames, each written at its own offset into
// the output. The last piece is cut to the frames left: 3001 frames in runs of 1000 end with a run
// of 1. The output starts at 0, so it holds the encoded signal alone.
test::Signals encode(int order, const std::vector<float>& source, const test::Course& course, int runLength)
{
    const AmbisonicEncoder encoder(order);
    test::Signals out(static_cast<size_t>(encoder.numChannels()), std::vector<float>(source.size(), 0.0f));

    for (int start = 0; start < course.size(); start += runLength)
    {
        std::array<float*, 16> pointers {};

        for (size_t a = 0; a < out.size(); ++a)
            pointers[a] = out[a].data() + start;

        encoder.addEncoded(source.data() + start, course.run(start), pointers.data(),
                           std::min(runLength, course.size() - start));
    }

    return out;
}

// A noise source flies along each course; the decoder listens to every 10 ms of the encoded
// signal and finds where its energy comes from, which must be where the source was.
TEST(AmbisonicEncoder, TheDirectionOfGreatestEnergyFollowsALinePassAndAnOrbit)
{
    struct Case
    {
        std::string name;
        test::Course course;
    };

    // 48000 frames in windows of 480, which the comment above takes as 10 ms, so each course is
    // judged in 100 windows.
    constexpr int frames = 48000, window = 480;
    const std::vector<Case> courses = {
        { "line, angle 0", test::linePass(0.0, 0.0, frames) },
        { "line, angle 45, height 30", test::linePass(45.0, 30.0, frames) },
        { "line, angle 200, height 60", test::linePass(200.0, 60.0, frames) },
        { "line, angle 300, height -20", test::linePass(300.0, -20.0, frames) },
        { "orbit", test::orbit(0.0, 0.0, frames) },
        { "orbit, tilted 40", test::orbit(30.0, 40.0, frames) },
    };

    const auto source = noise(frames, 99u);
    // Indexed by order, so entry 0 is never used; the allowed miss falls from 20 degrees at order
    // 1 to 10 at order 3.
    constexpr std::array<double, 4> allowedDegrees { 0.0, 20.0, 15.0, 10.0 };

    for (int order = 1; order <= 3; ++order)
    {
        const test::SamplingDecoder decoder(order);

        for (const auto& c : courses)
        {
            // A runLength equal to frames encodes each course in a single addEncoded call.
            const auto signals = encode(order, source, c.course, frames);
            auto worst = 0.0;

            for (int from = 0; from + window <= frames; from += window)
            {
                const auto heard = decoder.loudest(signals, from, from + window);
                // Each window is judged against where the course is at its middle frame, and only
                // the largest miss is kept.
                worst = std::max(worst, heard.degreesTo(c.course.at(from + window / 2)));
            }

            EXPECT_LE(worst, allowedDegrees[static_cast<size_t>(order)]) << c.name << ", order " << order;
            // Prints the worst miss even on success, so the margin under each bound is visible.
            std::printf("order %d, %s: worst %.2f degrees\n", order, c.name.c_str(), worst);
        }
    }
}

TEST(AmbisonicEncoder, RunLengthsDoNotChangeASingleSample)
{
    constexpr int frames = 3001;
    const auto course = test::orbit(10.0, 35.0, frames);
    const auto source = noise(frames, 5u);

    for (int order = 1; order <= 3; ++order)
    {
        // EXPECT_EQ on the vectors demands bit-identical samples, so splitting a course into runs
        // must not alter even rounding.
        const auto whole = encode(order, source, course, frames);

        for (const auto runLength : { 1, 3, 64, 1000 })
            EXPECT_EQ(encode(order, source, course, runLength), whole) << order << ", runs of " << runLength;
    }
}

TEST(AmbisonicEncoder, DirectionsOfAnyLengthAreTheirUnitVectorsAndUnusableOnesTheFront)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        Direction given, meant;
    };

    // {3, -3, 3} normalises to azimuth -45 and elevation asin(1 / sqrt 3), 35.26438968 degrees,
    // and {1e-3, 0, -1e-3} points 45 degrees down. Zero, NaN, infinite and 1e-30 vectors must give
    // the gains of a default Direction, which the test name calls the front.
    const Case cases[] = {
        { { 0.0f, 7.0f, 0.0f }, { 0.0f, 1.0f, 0.0f } },
        { { 3.0f, -3.0f, 3.0f }, Direction::fromDegrees(-45.0, 35.26438968) },
        { { 1.0e-3f, 0.0f, -1.0e-3f }, Direction::fromDegrees(0.0, -45.0) },
        { { 0.0f, 0.0f, 0.0f }, {} },
        { { nan, 1.0f, 0.0f }, {} },
        { { infinity, 0.0f, 0.0f }, {} },
        { { 1.0e-30f, 0.0f, 0.0f }, {} },
    };

    for (const auto& c : cases)
    {
        // Through the held gains and through a run, whose batches and single frames both serve.
        std::array<float, 16> held {}, meant {};
        // held and meant come from the same static gains, so they differ only by the given
        // vector's length or usability.
        AmbisonicEncoder::gains(3, c.given, held.data());
        AmbisonicEncoder::gains(3, c.meant, meant.data());

        constexpr int frames = 9;
        std::vector<float> one(frames, 1.0f), x(frames, c.given.x), y(frames, c.given.y), z(frames, c.given.z);
        test::Signals out(16, std::vector<float>(frames, 0.0f));
        std::array<float*, 16> pointers {};

        for (size_t a = 0; a < 16; ++a)
            pointers[a] = out[a].data();

        AmbisonicEncoder(3).addEncoded(one.data(), DirectionRun { x.data(), y.data(), z.data() }, pointers.data(),
                                       frames);

        for (size_t a = 0; a < 16; ++a)
        {
            EXPECT_NEAR(held[a], meant[a], 1.0e-5) << c.given.x << " " << c.given.y << " " << c.given.z << " ACN " << a;

            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR(out[a][static_cast<size_t>(i)], meant[a], 1.0e-5) << "ACN " << a << " frame " << i;
        }
    }
}

TEST(AmbisonicEncoder, AHeldDirectionAddsTheSourceAtItsGains)
{
    constexpr int frames = 37;
    const auto source = noise(frames, 3u);
    const auto direction = Direction::fromDegrees(-30.0, 0.0);
    std::array<float, 16> g {};
    AmbisonicEncoder::gains(2, direction, g.data());

    // The output starts at 0.25, not 0, so each sample must show the source times its gain added
    // onto what was there, not written over it.
    test::Signals out(9, std::vector<float>(frames, 0.25f));
    std::array<float*, 9> pointers {};

    for (size_t a = 0; a < 9; ++a)
        pointers[a] = out[a].data();

    // This overload takes one Direction for the whole block instead of a DirectionRun.
    AmbisonicEncoder(2).addEncoded(source.data(), direction, pointers.data(), frames);

    for (size_t a = 0; a < 9; ++a)
        for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
            ASSERT_FLOAT_EQ(out[a][i], 0.25f + source[i] * g[a]) << a << ", " << i;
}

// Orders below 1 become 1 and orders above 3 become 3. channelsFor clamps too, so order 7 gives (3
// + 1)^2 = 16 channels and order 2 gives 9.
TEST(AmbisonicEncoder, OrdersOutsideOneToThreeAreHeldToTheNearest)
{
    EXPECT_EQ(AmbisonicEncoder(0).order(), 1);
    EXPECT_EQ(AmbisonicEncoder(-5).order(), 1);
    EXPECT_EQ(AmbisonicEncoder(4).order(), 3);
    EXPECT_EQ(AmbisonicEncoder::channelsFor(7), 16);
    EXPECT_EQ(AmbisonicEncoder::channelsFor(2), 9);
}
} // namespace

/*
 * Checks the panner that spreads one source over a speaker layout's channels. For each named
 * layout it builds a panner and either asks for gains at single directions or renders a course
 * frame by frame with addPanned. The results are compared against geometry worked out here from
 * directionOf each speaker's role. Small helpers turn a gain array into its power, its loudest
 * channel and its angle to speakers. Each test then states one property over a sweep of
 * directions: triangulation, constant power, loudest-is-nearest, tangent law, velocity vector,
 * mirror symmetry, smoothness, a silent LFE, run-length independence, height and degenerate input.
 */
#include "space/SpeakerPanner.h"
#include "Courses.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using flyvane::Direction;
using flyvane::DirectionRun;
using flyvane::SpeakerLayout;
using flyvane::SpeakerPanner;
using flyvane::SpeakerRole;
namespace test = flyvane::test;
using R = SpeakerRole;

// Pairs a layout with the name printed in failure messages.
struct NamedLayout
{
    const char* name;
    SpeakerLayout layout;
};

// The tests index this array: 0 is 5.1, 1 is 7.1 and 2 is 7.1.4.
const NamedLayout layouts[] = {
    { "5.1", SpeakerLayout::fivePointOne() },
    { "7.1", SpeakerLayout::sevenPointOne() },
    { "7.1.4", SpeakerLayout::sevenPointOnePointFour() },
};

using Gains = std::array<float, SpeakerLayout::maxChannels>;

// The array is value-initialised, so every entry past the layout's size stays zero; whole-array
// sums and comparisons see only the layout's own channels.
Gains gainsOf(const SpeakerPanner& panner, Direction d)
{
    Gains g {};
    panner.gains(d, g.data());
    return g;
}

// Sums squared gains in double over all maxChannels entries. Unit power is 1.0, so 0.5 on each of
// four speakers gives 4 x 0.25 = 1.
double power(const Gains& g)
{
    auto sum = 0.0;

    for (const auto x : g)
        sum += static_cast<double>(x) * x;

    return sum;
}

// The strict comparison keeps the lowest-numbered channel on a tie.
int loudest(const Gains& g, int numChannels)
{
    auto best = 0;

    for (int c = 1; c < numChannels; ++c)
        if (g[static_cast<size_t>(c)] > g[static_cast<size_t>(best)])
            best = c;

    return best;
}

// A role with no direction, such as the LFE, scores 1e9 degrees, so it is never the nearest and
// never passes a distance bound.
double degreesToSpeaker(const SpeakerLayout& layout, int channel, Direction d)
{
    const auto speaker = flyvane::directionOf(layout.role(channel));
    return speaker ? d.degreesTo(*speaker) : 1.0e9;
}

double degreesToNearestSpeaker(const SpeakerLayout& layout, Direction d)
{
    auto nearest = 1.0e9;

    for (int c = 0; c < layout.size(); ++c)
        nearest = std::min(nearest, degreesToSpeaker(layout, c, d));

    return nearest;
}

// Each layout's speakers with the virtual zenith and nadir (and, in 7.1.4, the centre of the rear
// four, which lie on one plane) close around the listener: V corners make 2 V - 4 triangles.
TEST(SpeakerPanner, TheSpeakersHullIsCutIntoTrianglesThatCloseAroundTheListener)
{
    // Worked through: 5.1's five speakers plus zenith and nadir make 7 corners and 10 triangles;
    // 7.1 makes 9 and 14. 7.1.4's eleven plus three make 14 corners and 24 triangles. The LFE is
    // left out of each count.
    const std::array<int, 3> corners { 5 + 2, 7 + 2, 11 + 2 + 1 };

    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(SpeakerPanner(layouts[k].layout).numTriangles(), 2 * corners[k] - 4) << layouts[k].name;
}

// A still source turns through 360 degrees, at the horizon and at other elevations, and along
// meridians from below to overhead; the output's total power is measured frame by frame.
TEST(SpeakerPanner, TotalPowerStaysWithinHalfADecibelAsTheSourceTurns)
{
    for (const auto& named : layouts)
    {
        std::vector<test::Course> turns;

        // Six rings of 3,600 directions, a tenth of a degree apart, each played as a course of one
        // frame per direction.
        for (const auto elevation : { 0.0, 20.0, 45.0, 70.0, -30.0, -70.0 })
        {
            test::Course turn;

            for (int tenth = 0; tenth < 3600; ++tenth)
            {
                const auto d = Direction::fromDegrees(tenth / 10.0, elevation);
                turn.add(d.x, d.y, d.z);
            }

            turns.push_back(turn);
        }

        for (const auto azimuth : { 0.0, 30.0, 100.0, 180.0, -135.0 })
        {
            test::Course meridian;

            // Meridians run from -90 to 90 degrees in tenths, 1,801 directions each.
            for (int tenth = -900; tenth <= 900; ++tenth)
            {
                const auto d = Direction::fromDegrees(azimuth, tenth / 10.0);
                meridian.add(d.x, d.y, d.z);
            }

            turns.push_back(meridian);
        }

        SpeakerPanner panner(named.layout);

        for (const auto& turn : turns)
        {
            const auto frames = turn.size();
            // A constant source of 1.0 makes each output sample equal its channel's gain, so each
            // frame's sum of squares is the power for that direction.
            const std::vector<float> source(static_cast<size_t>(frames), 1.0f);
            std::vector<std::vector<float>> out(static_cast<size_t>(named.layout.size()),
                                                std::vector<float>(static_cast<size_t>(frames), 0.0f));
            std::vector<float*> pointers;

            for (auto& channel : out)
                pointers.push_back(channel.data());

            panner.addPanned(source.data(), turn.run(), pointers.data(), frames);
            auto lowest = 1.0e9, highest = -1.0e9;

            for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
            {
                auto sum = 0.0;

                for (const auto& channel : out)
                    sum += static_cast<double>(channel[i]) * channel[i];

                // Power in decibels. A frame of zero power gives minus infinity and fails the
                // lower bound.
                lowest = std::min(lowest, 10.0 * std::log10(sum));
                highest = std::max(highest, 10.0 * std::log10(sum));
            }

            EXPECT_GT(lowest, -0.5) << named.name;
            EXPECT_LT(highest, 0.5) << named.name;
        }
    }
}

// Around the horizon in every layout, and around the ring of height speakers in 7.1.4, the
// speaker nearest the source carries the most of it; over the whole sphere, so does any speaker
// the source passes within 10 degrees of.
TEST(SpeakerPanner, TheNearestSpeakerCarriesTheMost)
{
    struct Ring
    {
        size_t layout;
        double elevation;
    };

    // Each ring is a layout index and an elevation: the horizon of all three layouts, and the
    // 45-degree ring of 7.1.4's height speakers.
    const Ring rings[] = { { 0, 0.0 }, { 1, 0.0 }, { 2, 0.0 }, { 2, 45.0 } };

    for (const auto& ring : rings)
    {
        const auto& named = layouts[ring.layout];
        const SpeakerPanner panner(named.layout);

        for (int tenth = -1800; tenth < 1800; ++tenth)
        {
            const auto d = Direction::fromDegrees(tenth / 10.0, ring.elevation);
            const auto loud = loudest(gainsOf(panner, d), named.layout.size());
            // The 1e-3 degree margin lets either of two equally near speakers be the loudest.
            ASSERT_LE(degreesToSpeaker(named.layout, loud, d), degreesToNearestSpeaker(named.layout, d) + 1.0e-3)
                << named.name << " at " << tenth / 10.0 << ", " << ring.elevation;
        }
    }

    for (const auto& named : layouts)
    {
        const SpeakerPanner panner(named.layout);

        // This sweeps a one-degree grid of the whole sphere, checking only points within 10
        // degrees of a real speaker.
        for (int elevation = -90; elevation <= 90; ++elevation)
            for (int azimuth = -180; azimuth < 180; ++azimuth)
            {
                const auto d = Direction::fromDegrees(azimuth, elevation);
                const auto nearest = degreesToNearestSpeaker(named.layout, d);

                if (nearest > 10.0)
                    continue;

                const auto loud = loudest(gainsOf(panner, d), named.layout.size());
                ASSERT_LE(degreesToSpeaker(named.layout, loud, d), nearest + 1.0e-3)
                    << named.name << " at " << azimuth << ", " << elevation;
            }

        // At a speaker's own direction it alone plays.
        for (int c = 0; c < named.layout.size(); ++c)
        {
            const auto speaker = flyvane::directionOf(named.layout.role(c));

            if (!speaker)
                continue;

            // Checked to 1e-5 on every channel, the LFE included; a role without a direction is
            // skipped.
            const auto g = gainsOf(panner, *speaker);

            for (int other = 0; other < named.layout.size(); ++other)
                EXPECT_NEAR(g[static_cast<size_t>(other)], other == c ? 1.0f : 0.0f, 1.0e-5)
                    << named.name << ", source at channel " << c << ", gain of " << other;
        }
    }
}

// Between two neighbours on the horizon, the gains solve g1 l1 + g2 l2 = p in the plane: the
// tangent law, normalised to unit power, worked out here by hand.
TEST(SpeakerPanner, OnTheHorizonAPairOfNeighboursFollowsTheTangentLaw)
{
    struct Case
    {
        size_t layout;
        double azimuth;
        SpeakerRole first, second;
        double firstAzimuth, secondAzimuth;
    };

    // Azimuths past ±180 are written so that second minus first is the arc that holds the source.
    // For example, 250 is -110 seen past the back, so the surround pair spans 140 degrees through
    // 180; -225 is 135 in the same way.
    const Case cases[] = {
        { 0, 10.0, R::centre, R::left, 0.0, 30.0 },
        { 0, 180.0, R::leftSurround, R::rightSurround, 110.0, 250.0 },
        { 0, -75.0, R::right, R::rightSurround, -30.0, -110.0 },
        { 1, 100.0, R::leftSideSurround, R::leftRearSurround, 90.0, 135.0 },
        { 1, -170.0, R::rightRearSurround, R::leftRearSurround, -135.0, -225.0 },
        { 2, -60.0, R::right, R::rightSideSurround, -30.0, -90.0 },
        { 2, 60.0, R::left, R::leftSideSurround, 30.0, 90.0 },
    };

    for (const auto& c : cases)
    {
        const auto& named = layouts[c.layout];
        const SpeakerPanner panner(named.layout);
        const auto g = gainsOf(panner, Direction::fromDegrees(c.azimuth, 0.0));

        const auto radians = [](double degrees) { return degrees * test::radiansPerDegree; };
        const auto span = std::sin(radians(c.secondAzimuth - c.firstAzimuth));
        // Worked for centre and left with the source at 10: the span is sin 30 = 0.5, g1 = sin 20
        // / 0.5 = 0.684 and g2 = sin 10 / 0.5 = 0.347. Dividing by their norm, 0.767, gives 0.892
        // and 0.453.
        auto g1 = std::sin(radians(c.secondAzimuth - c.azimuth)) / span;
        auto g2 = std::sin(radians(c.azimuth - c.firstAzimuth)) / span;
        const auto norm = std::sqrt(g1 * g1 + g2 * g2);
        g1 /= norm;
        g2 /= norm;

        for (int channel = 0; channel < named.layout.size(); ++channel)
        {
            const auto role = named.layout.role(channel);
            // Every channel outside the pair, the LFE included, must be 0.
            const auto expected = role == c.first ? g1 : (role == c.second ? g2 : 0.0);
            EXPECT_NEAR(g[static_cast<size_t>(channel)], expected, 1.0e-5)
                << named.name << " at " << c.azimuth << ", channel " << channel;
        }
    }
}

// Where three real speakers surround the source, the sum of their directions weighted by their
// gains (the velocity vector) points at it: the property VBAP keeps. On the horizon of every
// layout, and between the front speakers and the front height speakers of 7.1.4, where the
// loudest speaker is not always the nearest.
TEST(SpeakerPanner, TheVelocityVectorPointsAtTheSourceWhereRealSpeakersSurroundIt)
{
    // Sums the unit directions of the speakers that have one, each weighted by its gain. It
    // returns the angle in degrees between that sum and the source.
    const auto velocityDegrees = [](const NamedLayout& named, const SpeakerPanner& panner, Direction d)
    {
        const auto g = gainsOf(panner, d);
        Direction v { 0.0f, 0.0f, 0.0f };

        for (int c = 0; c < named.layout.size(); ++c)
            if (const auto speaker = flyvane::directionOf(named.layout.role(c)))
            {
                v.x += g[static_cast<size_t>(c)] * speaker->x;
                v.y += g[static_cast<size_t>(c)] * speaker->y;
                v.z += g[static_cast<size_t>(c)] * speaker->z;
            }

        return d.degreesTo(v);
    };

    for (const auto& named : layouts)
    {
        const SpeakerPanner panner(named.layout);

        // Checks the horizon every 0.3 degrees, to within a hundredth of a degree.
        for (int tenth = -1800; tenth < 1800; tenth += 3)
            ASSERT_LT(velocityDegrees(named, panner, Direction::fromDegrees(tenth / 10.0, 0.0)), 0.01)
                << named.name << " at " << tenth / 10.0;
    }

    const SpeakerPanner high(layouts[2].layout);

    // In 7.1.4, this covers the band from 1 to 44 degrees up and within 44 degrees of the front.
    // Here left, centre and right on the horizon meet the front height speakers at 45 degrees.
    for (int elevation = 1; elevation < 45; ++elevation)
        for (int azimuth = -44; azimuth <= 44; ++azimuth)
            ASSERT_LT(velocityDegrees(layouts[2], high, Direction::fromDegrees(azimuth, elevation)), 0.01)
                << azimuth << ", " << elevation;
}

// The layouts are symmetric about the front-back axis, and so is the panning: a source and its
// mirror image get the same gains on mirrored speakers, the rear four of 7.1.4 included.
TEST(SpeakerPanner, MirrorImagesPanToMirroredSpeakers)
{
    // Swaps each left role with its right counterpart; the centre and the LFE map to themselves.
    const auto mirrorOf = [](SpeakerRole role)
    {
        switch (role)
        {
        case R::left:
            return R::right;
        case R::right:
            return R::left;
        case R::leftSurround:
            return R::rightSurround;
        case R::rightSurround:
            return R::leftSurround;
        case R::leftSideSurround:
            return R::rightSideSurround;
        case R::rightSideSurround:
            return R::leftSideSurround;
        case R::leftRearSurround:
            return R::rightRearSurround;
        case R::rightRearSurround:
            return R::leftRearSurround;
        case R::leftTopFront:
            return R::rightTopFront;
        case R::rightTopFront:
            return R::leftTopFront;
        case R::leftTopRear:
            return R::rightTopRear;
        case R::rightTopRear:
            return R::leftTopRear;
        case R::centre:
        case R::lowFrequency:
            return role;
        }

        // Reached only for a value outside the listed roles, which is then its own mirror.
        return role;
    };

    for (const auto& named : layouts)
    {
        const SpeakerPanner panner(named.layout);

        // Elevations run to ±85 in 5-degree steps, and azimuths from -180 to 180 in 3-degree
        // steps, both ends included.
        for (int elevation = -85; elevation <= 85; elevation += 5)
            for (int azimuth = -180; azimuth <= 180; azimuth += 3)
            {
                const auto g = gainsOf(panner, Direction::fromDegrees(azimuth, elevation));
                const auto mirrored = gainsOf(panner, Direction::fromDegrees(-azimuth, elevation));

                for (int c = 0; c < named.layout.size(); ++c)
                {
                    // Each layout holds both sides of every left/right pair it uses, so channelOf
                    // finds the mirrored channel.
                    const auto other = named.layout.channelOf(mirrorOf(named.layout.role(c)));
                    ASSERT_NEAR(g[static_cast<size_t>(c)], mirrored[static_cast<size_t>(other)], 1.0e-5)
                        << named.name << " at " << azimuth << ", " << elevation << ", channel " << c;
                }
            }
    }
}

// Paths in steps of 0.02 degrees that cross many triangles' edges: no gain moves by more than
// a smooth law allows in one step.
TEST(SpeakerPanner, GainsMoveSmoothlyAcrossTheTrianglesEdges)
{
    constexpr double step = 0.02;

    for (const auto& named : layouts)
    {
        const SpeakerPanner panner(named.layout);
        std::vector<std::vector<Direction>> paths;

        for (const auto elevation : { 0.0, 10.0, 30.0, 60.0, 85.0, -40.0 })
        {
            std::vector<Direction> path;

            // About 18,000 directions per ring and 9,000 per meridian.
            for (double a = -180.0; a <= 180.0; a += step)
                path.push_back(Direction::fromDegrees(a, elevation));

            paths.push_back(path);
        }

        for (const auto azimuth : { 0.0, 20.0, 90.0, 160.0, 180.0, -120.0 })
        {
            std::vector<Direction> path;

            for (double e = -90.0; e <= 90.0; e += step)
                path.push_back(Direction::fromDegrees(azimuth, e));

            paths.push_back(path);
        }

        for (const auto& path : paths)
        {
            // Starting from the first point makes the first difference zero.
            auto before = gainsOf(panner, path.front());
            auto largest = 0.0f;

            for (const auto& d : path)
            {
                const auto g = gainsOf(panner, d);

                // Every entry of the array is compared, so a gain moving onto or off a channel
                // counts too.
                for (size_t c = 0; c < g.size(); ++c)
                    largest = std::max(largest, std::abs(g[c] - before[c]));

                before = g;
            }

            // 0.004 per 0.02 degrees is a slope of 11 per radian; a jump at an edge would be far
            // more, the steepest smooth stretch about a third of it.
            EXPECT_LT(largest, 0.004f) << named.name;
        }
    }
}

TEST(SpeakerPanner, TheLfeIsNeverGivenSignal)
{
    constexpr int frames = 4000;
    // A 4,000-frame orbit course drives addPanned, and a 3-degree grid of fixed directions checks
    // the gains directly.
    const auto course = test::orbit(20.0, 50.0, frames);
    const std::vector<float> source(frames, 1.0f);

    for (const auto& named : layouts)
    {
        SpeakerPanner panner(named.layout);
        const auto lfe = named.layout.channelOf(R::lowFrequency);
        ASSERT_GE(lfe, 0);

        std::vector<std::vector<float>> out(static_cast<size_t>(named.layout.size()), std::vector<float>(frames, 0.0f));
        // The LFE channel is preloaded with 0.125 and must come out unchanged, so addPanned
        // neither writes over it nor adds to it.
        out[static_cast<size_t>(lfe)].assign(frames, 0.125f);
        std::vector<float*> pointers;

        for (auto& channel : out)
            pointers.push_back(channel.data());

        panner.addPanned(source.data(), course.run(), pointers.data(), frames);

        for (const auto s : out[static_cast<size_t>(lfe)])
            ASSERT_EQ(s, 0.125f) << named.name;

        for (int elevation = -90; elevation <= 90; elevation += 3)
            for (int azimuth = -180; azimuth < 180; azimuth += 3)
                ASSERT_EQ(gainsOf(panner, Direction::fromDegrees(azimuth, elevation))[static_cast<size_t>(lfe)], 0.0f)
                    << named.name;
    }
}

// Renders the course in runs of runLength frames. Each run moves the source and channel pointers
// to its start and asks the course for its run from that frame. The last run is cut to what
// remains: 5,003 frames in runs of 1,000 end with a run of 3.
std::vector<std::vector<float>> panned(const SpeakerLayout& layout, const std::vector<float>& source,
                                       const test::Course& course, int runLength)
{
    SpeakerPanner panner(layout);
    std::vector<std::vector<float>> out(static_cast<size_t>(layout.size()), std::vector<float>(source.size(), 0.0f));

    for (int start = 0; start < course.size(); start += runLength)
    {
        std::vector<float*> pointers;

        for (auto& channel : out)
            pointers.push_back(channel.data() + start);

        panner.addPanned(source.data() + start, course.run(start), pointers.data(),
                         std::min(runLength, course.size() - start));
    }

    return out;
}

TEST(SpeakerPanner, RunLengthsChangeNothingAndARunGivesEachFrameItsOwnDirectionsGains)
{
    constexpr int frames = 5003;
    const auto course = test::linePass(130.0, 35.0, frames);
    std::vector<float> source(frames);

    for (size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin(0.01f * static_cast<float>(i)) + 0.25f;

    for (const auto& named : layouts)
    {
        // One run of the whole course is the reference.
        const auto whole = panned(named.layout, source, course, frames);

        // Vectors of floats compare element by element with ==, so every run length must give
        // exactly the same values.
        for (const auto runLength : { 1, 7, 64, 1000 })
            EXPECT_EQ(panned(named.layout, source, course, runLength), whole)
                << named.name << ", runs of " << runLength;

        const SpeakerPanner panner(named.layout);

        // Every 17th frame must equal the source at that frame times the gains for the course's
        // direction there.
        for (int i = 0; i < frames; i += 17)
        {
            const auto g = gainsOf(panner, course.at(i));

            for (int c = 0; c < named.layout.size(); ++c)
                ASSERT_NEAR(whole[static_cast<size_t>(c)][static_cast<size_t>(i)],
                            source[static_cast<size_t>(i)] * g[static_cast<size_t>(c)], 1.0e-5)
                    << named.name << ", frame " << i << ", channel " << c;
        }
    }
}

TEST(SpeakerPanner, HeightIsHeardFromTheHeightSpeakersAndOverheadFromAllAlike)
{
    const SpeakerPanner high(SpeakerLayout::sevenPointOnePointFour());
    // Straight up, each of 7.1.4's four height speakers must get 0.5, which sums to unit power,
    // and every other channel 0.
    const auto overhead = gainsOf(high, Direction::fromDegrees(0.0, 90.0));

    for (int c = 0; c < 12; ++c)
    {
        const auto role = SpeakerLayout::sevenPointOnePointFour().role(c);
        // The 0.5 cut separates the speakers at 45 degrees up from those on the horizon.
        const auto isHeight = flyvane::directionOf(role) && flyvane::directionOf(role)->z > 0.5f;
        EXPECT_NEAR(overhead[static_cast<size_t>(c)], isHeight ? 0.5f : 0.0f, 1.0e-5) << c;
    }

    // Between the horizon and the height ring the height speakers take a growing share.
    auto previous = -1.0;

    // At azimuth 40, from the horizon to 45 degrees in steps of 5, the power on channels 6 to 9
    // must rise at every step. Those channels are the four top roles in 7.1.4's channel order.
    for (int elevation = 0; elevation <= 45; elevation += 5)
    {
        const auto g = gainsOf(high, Direction::fromDegrees(40.0, elevation));
        const auto share = g[6] * g[6] + g[7] * g[7] + g[8] * g[8] + g[9] * g[9];
        EXPECT_GT(share, previous) << elevation;
        previous = share;
    }

    // 5.1 and 7.1 have no height speakers, so overhead is shared equally by every speaker but the
    // LFE. That is 1 / sqrt(5) = 0.447 each in 5.1 and 1 / sqrt(7) = 0.378 in 7.1, which sums to
    // unit power.
    for (const auto& named : { layouts[0], layouts[1] })
    {
        const SpeakerPanner flat(named.layout);
        const auto g = gainsOf(flat, Direction::fromDegrees(70.0, 90.0));
        const auto speakers = named.layout.size() - 1;

        for (int c = 0; c < named.layout.size(); ++c)
            EXPECT_NEAR(g[static_cast<size_t>(c)],
                        named.layout.role(c) == R::lowFrequency ? 0.0 : 1.0 / std::sqrt(speakers), 1.0e-5)
                << named.name << ", channel " << c;
    }
}

TEST(SpeakerPanner, UnusableDirectionsPanToTheFrontAndOddLayoutsStillKeepUnitPower)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const SpeakerPanner panner(SpeakerLayout::sevenPointOnePointFour());
    // Gains for a default Direction are the reference that each unusable direction must equal
    // exactly.
    const auto front = gainsOf(panner, {});

    // A zero vector, a NaN component, infinite components and a vector of length 1e-20 each count
    // as unusable.
    for (const auto& bad : { Direction { 0.0f, 0.0f, 0.0f }, Direction { nan, 0.0f, 1.0f },
                             Direction { infinity, -infinity, 0.0f }, Direction { 1.0e-20f, 0.0f, 0.0f } })
        EXPECT_EQ(gainsOf(panner, bad), front);

    // Adds the roles in the given order, which sets the channel order; in the last odd layout the
    // LFE is channel 1.
    const auto layoutOf = [](std::initializer_list<SpeakerRole> roles)
    {
        SpeakerLayout layout;

        for (const auto role : roles)
            layout.add(role);

        return layout;
    };

    struct Odd
    {
        const char* name;
        SpeakerLayout layout;
        double expectedPower;
    };

    // With no speaker that has a direction the power must be 0; with at least one, it must be 1.
    const Odd odd[] = {
        { "none", {}, 0.0 },
        { "LFE alone", layoutOf({ R::lowFrequency }), 0.0 },
        { "centre alone", layoutOf({ R::centre }), 1.0 },
        { "stereo", layoutOf({ R::left, R::right }), 1.0 },
        { "front three", layoutOf({ R::left, R::right, R::centre }), 1.0 },
        { "front three and LFE", layoutOf({ R::left, R::lowFrequency, R::right, R::centre }), 1.0 },
    };

    for (const auto& o : odd)
    {
        SpeakerPanner oddPanner(o.layout);

        for (int elevation = -90; elevation <= 90; elevation += 10)
            for (int azimuth = -180; azimuth < 180; azimuth += 10)
            {
                const auto g = gainsOf(oddPanner, Direction::fromDegrees(azimuth, elevation));

                // Every entry, including those past the layout's size, must be finite and
                // non-negative.
                for (const auto x : g)
                    ASSERT_TRUE(std::isfinite(x) && x >= 0.0f) << o.name;

                ASSERT_NEAR(power(g), o.expectedPower, 1.0e-5) << o.name << " at " << azimuth << ", " << elevation;
            }
    }
}
} // namespace

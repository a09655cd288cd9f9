#include "EarFilters.h"
#include "HrtfMeasurements.h"
#include "HrtfSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
using namespace flyvane;

constexpr double sessionRate = 48000.0;

const HrtfSet& builtIn48k()
{
    static const auto set = HrtfSet::builtIn(sessionRate);
    return *set;
}

const test::KemarFile& kemar()
{
    static const test::KemarFile file;
    return file;
}

// The same direction on every frame.
struct StillRun
{
    explicit StillRun(Direction d, int frames)
        : x(static_cast<size_t>(frames), d.x), y(static_cast<size_t>(frames), d.y), z(static_cast<size_t>(frames), d.z)
    {
    }

    DirectionRun run(int offset = 0) const
    {
        return { x.data() + offset, y.data() + offset, z.data() + offset };
    }

    std::vector<float> x, y, z;
};

struct Stereo
{
    std::vector<float> left, right;
};

Stereo filtered(const HrtfSet& set, const Stereo& in, const StillRun& directions, int blockSize)
{
    EarFilters filters;
    filters.prepare(set.taps());
    const auto frames = static_cast<int>(in.left.size());
    Stereo out { std::vector<float>(in.left.size(), 0.0f), std::vector<float>(in.left.size(), 0.0f) };

    for (int start = 0; start < frames; start += blockSize)
    {
        const auto n = std::min(blockSize, frames - start);
        filters.process(set, in.left.data() + start, in.right.data() + start, directions.run(start),
                        out.left.data() + start, out.right.data() + start, n);
    }

    return out;
}

std::vector<float> noise(int frames, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(frames));

    for (auto& s : x)
        s = uniform(random);

    return x;
}

struct Place
{
    double azimuth, elevation;
};

const Place testedPlaces[] = { { 0, 0 },    { 30, 0 },   { -30, 0 },   { 90, 0 },  { -90, 0 },  { 150, 0 },
                               { -150, 0 }, { 180, 0 },  { 0, 60 },    { 30, 60 }, { -30, 60 }, { 90, 60 },
                               { -90, 60 }, { 150, 60 }, { -150, 60 }, { 180, 60 } };

// A noise burst reaches each ear through the delay the renderer gives it (a common delay, less or
// plus half the set's ITD), then the ear filters: the output's interaural lag is the measured
// pair's, at 48 kHz from measurements at 44.1 kHz.
TEST(EarFiltersAgainstKemar, OutputCorrelatesWithTheMeasuredInterauralDelay)
{
    const auto& set = builtIn48k();
    constexpr int frames = 12000;
    const auto source = noise(frames);

    for (const auto& place : testedPlaces)
    {
        SCOPED_TRACE(testing::Message() << "azimuth " << place.azimuth << ", elevation " << place.elevation);
        const auto d = Direction::fromDegrees(place.azimuth, place.elevation);
        const auto m = kemar().find(place.azimuth, place.elevation);
        ASSERT_GE(m, 0);
        const auto measured = test::correlationLag(kemar().ear(m, 0), kemar().ear(m, 1), kemar().sampleRate());

        const auto itd = set.itdAt(d);
        const auto base = 0.002 * sessionRate;
        const Stereo ears { test::delayed(source, base - itd * sessionRate / 2.0),
                            test::delayed(source, base + itd * sessionRate / 2.0) };
        const auto out = filtered(set, ears, StillRun(d, frames), 512);
        const auto heard = test::correlationLag(out.left, out.right, sessionRate);

        EXPECT_NEAR(heard * 1.0e6, measured * 1.0e6, std::max(20.0, 0.05 * std::abs(measured) * 1.0e6))
            << "set's ITD " << itd * 1.0e6 << " us";
        std::printf("ITD az %4.0f el %2.0f: measured %7.1f us, set %7.1f us, heard %7.1f us\n", place.azimuth,
                    place.elevation, measured * 1.0e6, itd * 1.0e6, heard * 1.0e6);
    }
}

// An impulse into both ears: each band's level difference between the outputs is the measured
// pair's within 1 dB.
TEST(EarFiltersAgainstKemar, LevelDifferencesInThirdOctavesMatchTheMeasurements)
{
    const auto& set = builtIn48k();
    constexpr int frames = 1024;
    std::vector<float> impulse(frames, 0.0f);
    impulse[0] = 1.0f;
    auto worst = 0.0;

    for (const auto& place : testedPlaces)
    {
        SCOPED_TRACE(testing::Message() << "azimuth " << place.azimuth << ", elevation " << place.elevation);
        const auto d = Direction::fromDegrees(place.azimuth, place.elevation);
        const auto m = kemar().find(place.azimuth, place.elevation);
        ASSERT_GE(m, 0);
        const auto measured = test::bandIld(kemar().ear(m, 0), kemar().ear(m, 1), kemar().sampleRate());
        const auto out = filtered(set, { impulse, impulse }, StillRun(d, frames), 256);
        const auto heard = test::bandIld(out.left, out.right, sessionRate);

        for (size_t b = 0; b < measured.size(); ++b)
        {
            EXPECT_NEAR(heard[b], measured[b], 1.0) << "band " << test::thirdOctaves()[b] << " Hz";
            worst = std::max(worst, std::abs(heard[b] - measured[b]));
        }
    }

    std::printf("largest ILD error over the tested directions: %.2f dB\n", worst);
}

// A measured direction taken out of the set is interpolated from the three around it, with
// level differences within 1.5 dB of its measurement.
TEST(HrtfSetInterpolation, RebuildsALeftOutMeasurementFromItsNeighbours)
{
    // Not at the sides: there KEMAR's shadowed ear changes by 5 dB and more from one measurement
    // to the next above 5 kHz, so no interpolation of the neighbours comes within 1.5 dB.
    const Place leftOut[] = { { 30, 0 },  { -30, 20 },  { -60, -20 }, { 150, -10 }, { 144, 30 },
                              { 180, 0 }, { -120, 50 }, { 0, 60 },    { 48, -30 } };
    const auto full = HrtfSet::builtInTable();
    auto worst = 0.0;

    for (const auto& place : leftOut)
    {
        SCOPED_TRACE(testing::Message() << "azimuth " << place.azimuth << ", elevation " << place.elevation);
        auto table = full;
        const auto it = std::find_if(table.measurements.begin(), table.measurements.end(),
                                     [&](const auto& m)
                                     {
                                         return std::abs(std::remainder(m.azimuth - place.azimuth, 360.0)) < 0.01 &&
                                                std::abs(m.elevation - place.elevation) < 0.01;
                                     });
        ASSERT_NE(it, table.measurements.end());
        table.remove(static_cast<int>(it - table.measurements.begin()));

        std::string message;
        const auto set = HrtfSet::fromTable(table, table.sampleRate, message);
        ASSERT_NE(set, nullptr) << message;
        std::vector<float> left(static_cast<size_t>(set->taps())), right(left.size());
        double itd = 0.0;
        set->at(Direction::fromDegrees(place.azimuth, place.elevation), left.data(), right.data(), itd);

        const auto m = kemar().find(place.azimuth, place.elevation);
        const auto measured = test::bandIld(kemar().ear(m, 0), kemar().ear(m, 1), kemar().sampleRate());
        const auto interpolated = test::bandIld(left, right, set->sampleRate());

        for (size_t b = 0; b < measured.size(); ++b)
        {
            EXPECT_NEAR(interpolated[b], measured[b], 1.5) << "band " << test::thirdOctaves()[b] << " Hz";
            worst = std::max(worst, std::abs(interpolated[b] - measured[b]));
        }
    }

    std::printf("largest ILD error of a left-out direction: %.2f dB\n", worst);
}
} // namespace

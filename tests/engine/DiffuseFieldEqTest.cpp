// A set equalised by its own diffuse field: flat over the sphere, with the measured interaural
// differences, at the set's own rate and at another.

#include "hrtf/DiffuseFieldEq.h"
#include "HrtfMeasurements.h"
#include "hrtf/HrtfSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace flyvane;

// A set's own filters, one measurement at a time, as a table again.
HrirTable tableOf(const HrtfSet& set, const HrirTable& measured)
{
    HrirTable table;
    table.sampleRate = set.sampleRate();
    table.taps = set.taps();
    std::vector<float> left(static_cast<size_t>(set.taps())), right(left.size());

    for (int i = 0; i < measured.size(); ++i)
    {
        SphereTriangulation::Weights only;
        only.corner = { i, i, i };
        only.weight = { 1.0f, 0.0f, 0.0f };
        set.filtersFor(only, left.data(), right.data());
        table.add(measured.measurements[static_cast<size_t>(i)], left.data(), right.data());
    }

    return table;
}

// The set's diffuse-field average in dB at the centres of the bands from 125 Hz to 12.5 kHz.
std::vector<double> diffuseField(const HrtfSet& set, const HrirTable& measured)
{
    const auto table = tableOf(set, measured);
    std::vector<Direction> directions;

    for (const auto& m : table.measurements)
        directions.push_back(Direction::fromDegrees(m.azimuth, m.elevation));

    std::string message;
    const auto triangulation = SphereTriangulation::of(directions, message);
    const auto eq = DiffuseFieldEq::of(table, *triangulation);
    std::vector<double> levels;

    for (const auto centre : test::thirdOctaves())
        if (centre >= 125.0 && centre <= 12500.0)
            levels.push_back(eq.averageDbAt(centre));

    return levels;
}

double spread(const std::vector<double>& levels)
{
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    return *high - *low;
}

class EqualisedSet : public ::testing::TestWithParam<double>
{
};

// The ear canal and the loudspeaker that the raw set's every direction shares are gone: its
// average over the sphere is flat, at the level that makes Binaural as loud as Stereo.
TEST_P(EqualisedSet, IsFlatOverTheSphere)
{
    const auto measured = HrtfSet::builtInTable();
    const auto raw = HrtfSet::builtIn(GetParam());
    const auto equalised = HrtfSet::builtIn(GetParam(), Equalisation::diffuseField);
    ASSERT_EQ(equalised->equalisation(), Equalisation::diffuseField);
    EXPECT_EQ(equalised->taps(), raw->taps()) << "no cost per frame";

    EXPECT_GT(spread(diffuseField(*raw, measured)), 15.0);
    const auto levels = diffuseField(*equalised, measured);

    for (size_t b = 0; b < levels.size(); ++b)
        EXPECT_NEAR(levels[b], DiffuseFieldEq::levelDb, 1.5) << "band " << b;
}

// The same equalisation on both ears and the measured ITDs: the direction cues stay.
TEST_P(EqualisedSet, KeepsTheInterauralDifferences)
{
    const auto raw = HrtfSet::builtIn(GetParam());
    const auto equalised = HrtfSet::builtIn(GetParam(), Equalisation::diffuseField);
    std::vector<float> rawLeft(static_cast<size_t>(raw->taps())), rawRight(rawLeft.size()), left(rawLeft.size()),
        right(rawLeft.size());
    auto worst = 0.0;

    for (const auto azimuth : { 0.0, 30.0, -30.0, 90.0, -90.0, 150.0, 180.0 })
        for (const auto elevation : { -30.0, 0.0, 60.0 })
        {
            SCOPED_TRACE(testing::Message() << "azimuth " << azimuth << ", elevation " << elevation);
            const auto d = Direction::fromDegrees(azimuth, elevation);
            double rawItd = 0.0, itd = 0.0;
            raw->at(d, rawLeft.data(), rawRight.data(), rawItd);
            equalised->at(d, left.data(), right.data(), itd);
            EXPECT_EQ(itd, rawItd);

            const auto before = test::bandIld(rawLeft, rawRight, GetParam());
            const auto after = test::bandIld(left, right, GetParam());

            for (size_t b = 0; b < before.size(); ++b)
            {
                EXPECT_NEAR(after[b], before[b], 1.0) << "band " << test::thirdOctaves()[b] << " Hz";
                worst = std::max(worst, std::abs(after[b] - before[b]));
            }
        }

    std::printf("largest ILD change by the equalisation: %.2f dB\n", worst);
}

INSTANTIATE_TEST_SUITE_P(Rates, EqualisedSet, ::testing::Values(44100.0, 48000.0),
                         [](const ::testing::TestParamInfo<double>& rate)
                         { return rate.param == 44100.0 ? "AtTheSetsRate" : "At48k"; });
} // namespace

#include "AllocationCounter.h"
#include "HrtfMeasurements.h"
#include "dsp/Kernels.h"
#include "hrtf/HrtfSet.h"
#include "hrtf/HrtfSetHolder.h"
#include "space/EarFilters.h"
#include "space/SphereTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

Stereo filtered(const HrtfSet& set, const Stereo& in, const StillRun& directions, int blockSize,
                EarFilters::Convolution kernel = EarFilters::fastestConvolution())
{
    EarFilters filters;
    filters.prepare(set.taps(), kernel);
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

// Whatever triangle the search starts from, it ends at the face the direction passes through:
// non-negative weights whose corners add up to the direction itself.
TEST(SphereTriangulationTest, FindsTheFaceAroundAnyDirectionFromAnyStart)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> azimuth(-180.0, 180.0), elevation(-40.0, 90.0), unit(-1.0, 1.0);
    std::vector<Direction> points;

    for (int i = 0; i < 300; ++i)
        points.push_back(Direction::fromDegrees(azimuth(random), elevation(random)));

    // Below -40 degrees the set has a few directions only, as measured sets do.
    for (const auto a : { 0.0, 120.0, -120.0 })
        points.push_back(Direction::fromDegrees(a, -80.0));

    std::string message;
    const auto triangulation = SphereTriangulation::of(points, message);
    ASSERT_TRUE(triangulation.has_value()) << message;
    const auto faces = static_cast<int>(triangulation->triangles().size());
    std::uniform_int_distribution<int> face(0, faces - 1);

    for (int i = 0; i < 2000; ++i)
    {
        const auto d = Direction { static_cast<float>(unit(random)), static_cast<float>(unit(random)),
                                   static_cast<float>(unit(random)) }
                           .normalised();
        const auto w = triangulation->weightsAt(d, i < faces ? i : face(random));
        auto x = 0.0, y = 0.0, z = 0.0;

        for (size_t j = 0; j < 3; ++j)
        {
            ASSERT_GE(w.weight[j], 0.0f);
            const auto p = points[static_cast<size_t>(w.corner[j])].normalised();
            x += w.weight[j] * p.x;
            y += w.weight[j] * p.y;
            z += w.weight[j] * p.z;
        }

        const auto length = std::sqrt(x * x + y * y + z * z);
        EXPECT_NEAR(x / length, d.x, 1.0e-4);
        EXPECT_NEAR(y / length, d.y, 1.0e-4);
        EXPECT_NEAR(z / length, d.z, 1.0e-4);
    }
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

namespace
{
// Directions from azimuth `from` to `to` at ear level over `frames` frames.
StillRun sweep(double from, double to, int frames)
{
    StillRun run(Direction(), frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto d = Direction::fromDegrees(from + (to - from) * i / (frames - 1), 0.0);
        run.x[static_cast<size_t>(i)] = d.x;
        run.y[static_cast<size_t>(i)] = d.y;
        run.z[static_cast<size_t>(i)] = d.z;
    }

    return run;
}

std::vector<float> sine(double frequency, int frames)
{
    std::vector<float> x(static_cast<size_t>(frames));

    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * i / sessionRate));

    return x;
}

float largestStep(const std::vector<float>& x, int from)
{
    auto largest = 0.0f;

    for (size_t i = static_cast<size_t>(from) + 1; i < x.size(); ++i)
        largest = std::max(largest, std::abs(x[i] - x[i - 1]));

    return largest;
}

// A source swept half round the head, from the left through the front to the right, in 100 ms:
// no output step is larger than a still source's anywhere on the way.
TEST(EarFiltersMoving, FastSweepStepsNoFurtherThanAStillSource)
{
    const auto& set = builtIn48k();
    constexpr int frames = 4800, settled = 480;
    const auto tone = sine(300.0, settled + frames);
    auto stillStep = 0.0f;

    for (auto azimuth = -90.0; azimuth <= 90.0; azimuth += 5.0)
    {
        const auto out =
            filtered(set, { tone, tone }, StillRun(Direction::fromDegrees(azimuth, 0.0), settled + frames), 512);
        stillStep = std::max({ stillStep, largestStep(out.left, settled), largestStep(out.right, settled) });
    }

    auto path = sweep(90.0, 90.0, settled);
    const auto moving = sweep(90.0, -90.0, frames);
    path.x.insert(path.x.end(), moving.x.begin(), moving.x.end());
    path.y.insert(path.y.end(), moving.y.begin(), moving.y.end());
    path.z.insert(path.z.end(), moving.z.begin(), moving.z.end());
    const auto out = filtered(set, { tone, tone }, path, 512);
    const auto movingStep = std::max(largestStep(out.left, settled), largestStep(out.right, settled));

    std::printf("largest step: moving %.5f, still %.5f (ratio %.3f)\n", movingStep, stillStep, movingStep / stillStep);
    EXPECT_LE(movingStep, stillStep * 1.05f);
}

// The same frames give the same samples however they are split into blocks, with the kernel of
// every instruction set this processor runs (the fastest, which the filters take, and the one every
// processor runs among them); they agree within rounding.
TEST(EarFiltersMoving, BlockSizeDoesNotChangeTheOutput)
{
    const auto& set = builtIn48k();
    constexpr int frames = 3000;
    const auto path = sweep(170.0, -120.0, frames);
    const Stereo in { noise(frames, 5), noise(frames, 6) };
    const auto portable = filtered(set, in, path, frames, EarFilters::portableConvolution());

    for (const auto& instructions : flyvane::kernels::runnableSets())
    {
        const auto kernel = instructions.convolve;
        const auto whole = filtered(set, in, path, frames, kernel);

        for (const auto blockSize : { 1, 7, 32, 100, 512 })
        {
            const auto split = filtered(set, in, path, blockSize, kernel);
            EXPECT_EQ(split.left, whole.left) << instructions.name << ", blocks of " << blockSize;
            EXPECT_EQ(split.right, whole.right) << instructions.name << ", blocks of " << blockSize;
        }

        for (size_t i = 0; i < whole.left.size(); ++i)
        {
            ASSERT_NEAR(whole.left[i], portable.left[i], 1.0e-5f) << instructions.name << ", frame " << i;
            ASSERT_NEAR(whole.right[i], portable.right[i], 1.0e-5f) << instructions.name << ", frame " << i;
        }
    }
}

// Once prepared, the filters and the holder's reading allocate nothing, the first block and a
// change of set included.
TEST(EarFiltersMoving, ProcessAllocatesNothing)
{
    constexpr int frames = 512;
    HrtfSetHolder holder;
    holder.install(HrtfSet::builtIn(sessionRate));
    const auto other = HrtfSet::builtIn(sessionRate);
    const auto path = sweep(0.0, 180.0, frames * 4);
    const auto in = noise(frames * 4);
    std::vector<float> left(frames * 4), right(frames * 4);
    EarFilters filters;
    filters.prepare(builtIn48k().taps());

    const test::ScopedAllocationCounting counting;

    for (int block = 0; block < 4; ++block)
    {
        const HrtfSetHolder::Reading reading(holder);
        const auto& set = block < 2 ? *reading.get() : *other;
        const auto at = block * frames;
        filters.process(set, in.data() + at, in.data() + at, path.run(at), left.data() + at, right.data() + at, frames);
    }

    EXPECT_EQ(counting.count(), 0);
}

// A set swapped out while the audio thread reads it stays alive until that reading ends.
TEST(HrtfSetHolderTest, KeepsAReplacedSetUntilTheReadingEnds)
{
    HrtfSetHolder holder;
    EXPECT_EQ(HrtfSetHolder::Reading(holder).get(), nullptr);

    holder.install(HrtfSet::builtIn(44100.0));
    {
        const HrtfSetHolder::Reading reading(holder);
        const auto* first = reading.get();
        ASSERT_NE(first, nullptr);

        holder.install(HrtfSet::builtIn(48000.0));
        EXPECT_EQ(holder.numRetired(), 1);
        EXPECT_EQ(first->sampleRate(), 44100.0); // still readable
        holder.releaseRetired();
        EXPECT_EQ(holder.numRetired(), 1);
    }

    EXPECT_EQ(HrtfSetHolder::Reading(holder).get()->sampleRate(), 48000.0);
    holder.releaseRetired();
    EXPECT_EQ(holder.numRetired(), 0);
}
} // namespace

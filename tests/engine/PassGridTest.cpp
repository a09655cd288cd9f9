#include "PassGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using flyvane::placeOnBeatGrid;
using flyvane::placeOnSampleGrid;

TEST(PassGrid, PlacesEachFrameOnItsPassOfTheBeatGrid)
{
    struct Case
    {
        const char* label;
        double ppq, beats, samplesPerBeat;
        int frame;
        std::int64_t pass;
        int n, length;
    };
    // 48 kHz at 120 BPM is 24,000 frames a beat; 44.1 kHz at 120 BPM 22,050.
    const Case cases[] = {
        { "quarter passes from beat 1.5", 1.5, 1.0, 24000.0, 0, 1, 12000, 24000 },
        { "the next boundary, half a beat on", 1.5, 1.0, 24000.0, 12000, 2, 0, 24000 },
        { "the frame before it", 1.5, 1.0, 24000.0, 11999, 1, 23999, 24000 },
        { "bars from the song's start", 0.0, 4.0, 24000.0, 100, 0, 100, 96000 },
        { "a count-in before the song", -0.5, 1.0, 24000.0, 0, -1, 12000, 24000 },
        { "triplet sixty-fourths of 918.75 frames", 0.0, 1.0 / 24.0, 22050.0, 919, 1, 0, 919 },
        { "the fourth of them is a frame shorter", 0.0, 1.0 / 24.0, 22050.0, 2757, 3, 0, 918 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto place = placeOnBeatGrid(c.ppq, c.beats, c.samplesPerBeat, c.frame);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->pass, c.pass);
        EXPECT_EQ(place->n, c.n);
        EXPECT_EQ(place->length, c.length);
    }
}

// Passes of a fractional length (918.75 frames) stay on the grid however far into the song the
// host's position is: pass k starts at the first frame at or after its quarter note, and the
// lengths alternate between the two nearest whole numbers.
TEST(PassGrid, TripletPassesDoNotDriftOverALongSong)
{
    constexpr double beats = 1.0 / 24.0, samplesPerBeat = 22050.0;

    for (const std::int64_t k : { std::int64_t { 10 }, std::int64_t { 123457 }, std::int64_t { 40000000 } })
    {
        SCOPED_TRACE(k);
        // The host's position a few passes earlier, between two frames of the grid.
        const auto ppq = static_cast<double>(k - 3) * beats + 0.0001;
        const auto firstFrame = static_cast<int>(std::ceil((static_cast<double>(k) * beats - ppq) * samplesPerBeat));

        const auto place = placeOnBeatGrid(ppq, beats, samplesPerBeat, firstFrame);
        const auto before = placeOnBeatGrid(ppq, beats, samplesPerBeat, firstFrame - 1);
        ASSERT_TRUE(place.has_value() && before.has_value());
        EXPECT_EQ(place->pass, k);
        EXPECT_EQ(place->n, 0);
        EXPECT_EQ(before->pass, k - 1);
        EXPECT_EQ(before->n, before->length - 1);
        EXPECT_TRUE(place->length == 918 || place->length == 919) << place->length;

        // Four passes always take 3,675 frames, the exact length of four.
        const auto fourOn = placeOnBeatGrid(ppq, beats, samplesPerBeat, firstFrame + 3675);
        ASSERT_TRUE(fourOn.has_value());
        EXPECT_EQ(fourOn->pass, k + 4);
        EXPECT_EQ(fourOn->n, 0);
    }
}

TEST(PassGrid, SampleGridCountsWholePassesFromTheSongsStart)
{
    struct Case
    {
        std::int64_t time;
        int frame;
        std::int64_t pass;
        int n;
    };
    const Case cases[] = {
        { 10000, 0, 0, 10000 }, { 10000, 14000, 1, 0 }, { -1, 0, -1, 23999 }, { 0, 0, 0, 0 }, { 48000, 5, 2, 5 }
    };

    for (const auto& c : cases)
    {
        const auto place = placeOnSampleGrid(c.time, 24000, c.frame);
        ASSERT_TRUE(place.has_value()) << c.time;
        EXPECT_EQ(place->pass, c.pass) << c.time;
        EXPECT_EQ(place->n, c.n) << c.time;
        EXPECT_EQ(place->length, 24000);
    }
}

TEST(PassGrid, PositionsAndTemposThatCannotTimeAPassGiveNothing)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    EXPECT_FALSE(placeOnBeatGrid(nan, 1.0, 24000.0, 0));
    EXPECT_FALSE(placeOnBeatGrid(inf, 1.0, 24000.0, 0));
    EXPECT_FALSE(placeOnBeatGrid(0.0, 1.0, nan, 0));
    EXPECT_FALSE(placeOnBeatGrid(0.0, 1.0, 0.5, 0)) << "passes shorter than two frames";
    EXPECT_FALSE(placeOnBeatGrid(0.0, 32.0, 1.0e9, 0)) << "passes longer than the longest";
    EXPECT_FALSE(placeOnBeatGrid(1.0e300, 1.0, 24000.0, 0));
    EXPECT_FALSE(placeOnBeatGrid(0.0, 0.0, 24000.0, 0));
    EXPECT_FALSE(placeOnSampleGrid(0, 1, 0));
    EXPECT_FALSE(placeOnSampleGrid(std::numeric_limits<std::int64_t>::max(), 24000, 0));
}
} // namespace

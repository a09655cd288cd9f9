/*
 * Checks the functions that place a frame of a block on a grid of repeating passes.
 * placeOnBeatGrid works from the host's quarter-note position and a pass length in beats,
 * placeOnSampleGrid from a sample time and a pass length in frames, and placeOnBarGrid from a
 * position and the bar lines it is given. Each returns an optional place holding the pass number,
 * the frame's offset n into that pass and the pass length, and toNext on the bar grid. Positions
 * or tempos that cannot time a pass give an empty optional. quarterNotesPerBar turns a meter into
 * the bar length in quarter notes.
 */
#include "passes/PassGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using flyvane::placeOnBeatGrid;
using flyvane::placeOnSampleGrid;

// Each case gives the position at frame 0 in quarter notes, the pass length in beats, frames per
// beat and a frame of the block. The pass is the floor of the position at that frame over the pass
// length. In the count-in, quarter note -0.5 floors to pass -1, half a beat (12,000 frames) into
// it.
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
        // Triplet sixty-fourths are 1/24 beat, or 22050 / 24 = 918.75 frames. Pass k starts at
        // frame ceil(k x 918.75), so passes start at 919, 1838, 2757 and 3675, giving lengths 919,
        // 919, 919 and 918.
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
        // The position is three passes less 0.0001 beats before pass k, so pass k starts 3 x
        // 918.75 - 2.205, about 2754.045 frames, on; its first frame is therefore 2755.
        const auto firstFrame = static_cast<int>(std::ceil((static_cast<double>(k) * beats - ppq) * samplesPerBeat));

        const auto place = placeOnBeatGrid(ppq, beats, samplesPerBeat, firstFrame);
        // The frame just before must be the last frame of pass k - 1, whatever the size of k.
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
        // Passes are 24,000 frames, counted from time 0 with floor division. Time -1 at frame 0 is
        // the last frame (n 23,999) of pass -1, and time 48,000 plus frame 5 is frame 5 of pass 2.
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

    // Each of these gives an empty optional: NaN or infinite positions or tempos, passes under two
    // frames (1 beat at 0.5 frames a beat), passes over the longest (32 beats at 1e9 frames), a
    // position of 1e300 and a zero pass length. On the sample grid, a one-frame pass and a time at
    // the top of the 64-bit range do too.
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

namespace
{
using flyvane::BarLines;
using flyvane::placeOnBarGrid;

// 48 kHz at 120 BPM: 24,000 frames a quarter note.
TEST(PassGrid, PlacesEachFrameOnThePassesOfItsBar)
{
    // Going by the labels, BarLines holds a bar line's position in quarter notes, the bar length
    // in quarter notes and that bar's number. With barsPerPass 0, passes of the given beats
    // restart at every bar line. Otherwise one pass spans barsPerPass bars.
    struct Case
    {
        const char* label;
        double ppq;
        BarLines bars;
        double beats;
        int barsPerPass, frame;
        int n, length, toNext;
    };
    const BarLines fourFour { 0.0, 4.0, 0 }, sevenEight { 0.0, 3.5, 0 };
    const Case cases[] = {
        { "a bar of 7/8", 0.0, sevenEight, 3.5, 1, 100, 100, 84000, 83900 },
        { "the next bar of 7/8", 0.0, sevenEight, 3.5, 1, 84000, 0, 84000, 84000 },
        { "dotted quarters: the second of the bar", 0.0, fourFour, 1.5, 0, 36000, 0, 36000, 36000 },
        { "the third, cut short by the bar line", 0.0, fourFour, 1.5, 0, 80000, 8000, 36000, 16000 },
        { "the bar line starts the next", 0.0, fourFour, 1.5, 0, 96000, 0, 36000, 36000 },
        { "quarters fill the bar and end on its line", 0.0, fourFour, 1.0, 0, 95999, 23999, 24000, 1 },
        { "two bars from bar 0", 0.0, fourFour, 8.0, 2, 200000, 8000, 192000, 184000 },
        { "two bars, the host's bar 1 at quarter note 2", 2.0, BarLines { 2.0, 4.0, 1 }, 8.0, 2, 0, 96000, 192000,
          96000 },
        { "a bar before the known one", 10.0, BarLines { 12.0, 4.0, 3 }, 4.0, 1, 0, 48000, 96000, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Dotted quarters in 4/4 are 36,000 frames in a 96,000-frame bar, so the third starts at
        // 72,000. Frame 80,000 is 8,000 into it, the bar line is 16,000 away, and length stays
        // 36,000. With the host's bar 1 at quarter note 2, bar 0 is at -2, so the two-bar pass
        // began 96,000 frames before frame 0.
        const auto place = placeOnBarGrid(c.ppq, c.bars, c.beats, c.barsPerPass, 24000.0, c.frame);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->n, c.n);
        EXPECT_EQ(place->length, c.length);
        EXPECT_EQ(place->toNext, c.toNext);
    }
}

// Each pass of a bar is told from every other, and from those of the next bar.
TEST(PassGrid, PassesOfTheBarGridHaveTheirOwnNumbers)
{
    // Bars of 3 quarter notes (72,000 frames) hold six half-beat passes of 12,000 frames. Sampling
    // every 6,000 frames over two bars meets each pass start once, 12 in all.
    const BarLines bars { 0.0, 3.0, 0 };
    std::vector<std::int64_t> seen;

    for (int frame = 0; frame < 6 * 24000; frame += 6000)
        if (const auto place = placeOnBarGrid(0.0, bars, 0.5, 0, 24000.0, frame); place && place->n == 0)
            seen.push_back(place->pass);

    ASSERT_EQ(seen.size(), 12u);
    // Sorted with no two equal neighbours means the numbers rise strictly, across the bar line
    // too.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(PassGrid, BarGridsNoPassCanFollowGiveNothing)
{
    const BarLines fine { 0.0, 4.0, 0 };
    // Each of these gives nothing: a NaN position, a zero-length bar, an infinite bar line, a
    // position of 1e300, one-frame passes (1/24 beat at 24 frames a beat) and eight bars of 4
    // beats at 1e9 frames a beat.
    EXPECT_FALSE(placeOnBarGrid(std::nan(""), fine, 1.0, 0, 24000.0, 0));
    EXPECT_FALSE(placeOnBarGrid(0.0, BarLines { 0.0, 0.0, 0 }, 1.0, 0, 24000.0, 0));
    EXPECT_FALSE(placeOnBarGrid(0.0, BarLines { std::numeric_limits<double>::infinity(), 4.0, 0 }, 1.0, 0, 24000.0, 0));
    EXPECT_FALSE(placeOnBarGrid(1.0e300, fine, 1.0, 0, 24000.0, 0));
    EXPECT_FALSE(placeOnBarGrid(0.0, fine, 1.0 / 24.0, 0, 24.0, 0)) << "passes of one frame";
    EXPECT_FALSE(placeOnBarGrid(0.0, fine, 4.0, 8, 1.0e9, 0)) << "passes longer than the longest";
}

TEST(PassGrid, MetersGiveTheirQuarterNotesPerBar)
{
    // The bar length is numerator x 4 / denominator: 6/8 gives 3, 7/8 gives 3.5 and 5/2 gives 10.
    EXPECT_EQ(flyvane::quarterNotesPerBar({ 3, 4 }), 3.0);
    EXPECT_EQ(flyvane::quarterNotesPerBar({ 6, 8 }), 3.0);
    EXPECT_EQ(flyvane::quarterNotesPerBar({ 7, 8 }), 3.5);
    EXPECT_EQ(flyvane::quarterNotesPerBar({ 5, 2 }), 10.0);

    // A zero or negative numerator or denominator, and a denominator of 6, each give an empty
    // optional.
    for (const auto& unusable : { flyvane::Meter { 0, 4 }, flyvane::Meter { 4, 0 }, flyvane::Meter { 4, 6 },
                                  flyvane::Meter { -3, 4 }, flyvane::Meter { 4, -4 } })
        EXPECT_FALSE(flyvane::quarterNotesPerBar(unusable)) << unusable.numerator << "/" << unusable.denominator;
}
} // namespace

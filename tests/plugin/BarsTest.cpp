// "Bars" as songs run: meters, bar lines that do not start at quarter note 0, meter changes,
// tempo ramps, a switch of Start while the transport plays, and grids no pass can follow.

#include "../stress/Watchdog.h"
#include "SongRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using flyvane::test::Song;
using flyvane::test::SongRender;

constexpr int beat = 24000; // frames per quarter note at 120 BPM and 48 kHz

enum NoteValue
{
    quarter = 13,
    dottedQuarter = 14,
    oneBar = 18,
    twoBars = 19
};

// Passes on the bar grid, all wet and at full level, so that the pass starts can be read off the
// pass counter after each block.
class Bars : public ::testing::Test
{
protected:
    Bars()
    {
        render.set({ { startID, 1.0f }, { speedSyncID, 1.0f }, { volID, 100.0f }, { mixID, 100.0f } });
    }

    void setNoteValue(int index)
    {
        render.set({ { speedBpmID, static_cast<float>(index) } });
    }

    // The frames at which passes started, block by block: where the counter after a block says a
    // pass began inside it.
    std::vector<int> passStarts(const Song& song, int numFrames, int blockSize = 64)
    {
        std::vector<int> starts;
        render.afterBlock = [&](int start, int count)
        {
            const auto n = render.processor.engine().pass().position.load();

            if (n > 0 && n <= count)
                starts.push_back(start + count - n);
        };
        render.render(song, numFrames, blockSize);
        render.afterBlock = nullptr;
        return starts;
    }

    SongRender render;
};

Song inMeter(std::vector<Song::Section> sections, double startPpq = 0.0)
{
    Song song;
    song.sections = std::move(sections);
    song.startPpq = startPpq;
    return song;
}

Song withBarCount(Song song)
{
    song.sendsBarCount = true;
    return song;
}

TEST_F(Bars, PassesFollowTheBarsOfTheMeter)
{
    struct Case
    {
        const char* label;
        Song song;
        int noteValue;
        std::vector<int> starts;
    };
    const Case cases[] = {
        { "3/4, one bar, from quarter note 1.5",
          inMeter({ { 0.0, 3, 4 } }, 1.5),
          oneBar,
          { 36000, 108000, 180000, 252000 } },
        { "6/8, one bar of three quarter notes", inMeter({ { 0.0, 6, 8 } }), oneBar, { 0, 72000, 144000, 216000 } },
        { "7/8, one bar of three and a half", inMeter({ { 0.0, 7, 8 } }), oneBar, { 0, 84000, 168000, 252000 } },
        { "4/4, then 3/4 from bar 3", inMeter({ { 0.0, 4, 4 }, { 8.0, 3, 4 } }), oneBar, { 0, 96000, 192000, 264000 } },
        { "dotted quarters from each bar line",
          inMeter({ { 0.0, 4, 4 } }),
          dottedQuarter,
          { 0, 36000, 72000, 96000, 132000, 168000, 192000, 228000, 264000 } },
        { "bars from quarter note 2, dotted quarters",
          inMeter({ { -2.0, 4, 4 } }, 2.5),
          dottedQuarter,
          { 24000, 60000, 84000, 120000, 156000, 180000, 216000, 252000 } },
        { "two bars from the song's first bar at quarter note 2",
          inMeter({ { -2.0, 4, 4 } }, 2.5),
          twoBars,
          { 180000 } },
        { "two bars of 3/4 after a count-in bar the host numbers",
          withBarCount(inMeter({ { -3.0, 3, 4 } }, 0.5)),
          twoBars,
          { 60000, 204000 } },
        { "two bars, counted on across a change to 3/4",
          inMeter({ { 0.0, 4, 4 }, { 12.0, 3, 4 } }, 4.5),
          twoBars,
          { 84000, 252000 } },
        { "no time signature: dotted quarters from quarter note 0",
          Song {},
          dottedQuarter,
          { 0, 36000, 72000, 108000, 144000, 180000, 216000, 252000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        setNoteValue(c.noteValue);
        EXPECT_EQ(passStarts(c.song, 270000), c.starts);
    }
}
} // namespace

namespace
{
// A 440 Hz sine through passes of a quarter note at Pitch 100 and Verb 50.
class BarsClicks : public Bars
{
protected:
    BarsClicks()
    {
        setNoteValue(quarter);
        render.set({ { pitchID, 100.0f }, { verbID, 50.0f } });
    }

    // The largest step where the song jumps once, mid-pass, at a steady tempo: a single restart.
    float singleRestart(double bpm, int blockSize)
    {
        Song song = inMeter({ { 0.0, 4, 4 } }, 0.0);
        song.tempo = [bpm](juce::int64) { return bpm; };
        const auto jumpAt = 64 * 1000;
        render.beforeBlock = [&](int start, double& ppq)
        {
            if (start == jumpAt)
                ppq += 2.4;
        };
        const auto out = render.render(song, 2 * jumpAt, blockSize);
        render.beforeBlock = nullptr;
        return SongRender::largestStep(out, 1000);
    }
};

TEST_F(BarsClicks, ATempoRampCarriesThePassesOnWithoutAClick)
{
    // 90 to 180 BPM over four bars of 4/4, the tempo rising at every block.
    constexpr double rampFrames = 16.0 / 135.0 * 60.0 * SongRender::rate;
    Song ramp = inMeter({ { 0.0, 4, 4 } });
    ramp.tempo = [](juce::int64 frame) { return 90.0 + 90.0 * std::min(1.0, static_cast<double>(frame) / rampFrames); };

    const auto out = render.render(ramp, static_cast<int>(rampFrames) + 48000, 64);
    EXPECT_LE(SongRender::largestStep(out, 1000), 1.1f * singleRestart(180.0, 64));
}

TEST_F(BarsClicks, SwitchingStartToBarsWhileTheTransportPlaysCrossesOver)
{
    const auto switchAt = 64 * 700; // a frame in mid-pass of both grids
    const auto restart = singleRestart(120.0, 64);

    for (const auto from : { 0.0f, 2.0f })
    {
        SCOPED_TRACE(from == 0.0f ? "from Loop" : "from Cue, between passes");
        render.set({ { startID, from } });
        render.beforeBlock = [&](int start, double&)
        {
            if (start == switchAt)
                render.set({ { startID, 1.0f } });
        };
        const auto out = render.render(inMeter({ { 0.0, 4, 4 } }, 0.37), 2 * switchAt, 64);
        render.beforeBlock = nullptr;
        EXPECT_LE(SongRender::largestStep(out, 1000), 1.1f * restart);
    }
}

// Whatever the split into blocks, a steady song gives the same samples: meter changes, passes cut
// short by a bar line and their crossovers included. Hosts tell the meter at the start of each
// block, so the change of meter lies on a block boundary (184,320 frames in) at every size here.
TEST_F(Bars, BlockSizesDoNotChangeASampleOnTheBarGrid)
{
    render.set({ { pitchID, 100.0f }, { verbID, 50.0f } });
    const Song song = inMeter({ { 0.0, 4, 4 }, { 8.0, 7, 8 } }, 0.32);

    for (const auto noteValue : { dottedQuarter, twoBars })
    {
        SCOPED_TRACE(noteValue);
        setNoteValue(noteValue);
        const auto reference = render.render(song, 300000, 512);

        for (const auto blockSize : { 1, 64 })
            EXPECT_EQ(render.render(song, 300000, blockSize), reference) << "blocks of " << blockSize;
    }
}

// At 61,440 BPM a pass of "8 BARS" lasts 1,500 frames, and one of "1/64 T" less than two, which
// no grid can give. When another thread switches to it part-way through a long block, the grid
// has a pass at the block's start and none after the next boundary. Every block must still end.
TEST_F(Bars, ABlockEndsWhereTheGridHasNoPassToGive)
{
    Song song;
    song.tempo = [](juce::int64) { return 61440.0; };
    flyvane::test::Progress audio("audio thread");
    const flyvane::test::Watchdog watchdog({ &audio }, std::chrono::seconds(20));
    render.afterBlock = [&](int, int) { audio.step(); };

    for (int round = 0; round < 10; ++round)
    {
        setNoteValue(21);
        std::thread automation(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
                flyvane::test::setParameter(render.processor, speedBpmID, 0.0f);
            });
        const auto out = render.render(song, 1 << 19, 1 << 16);
        automation.join();
        EXPECT_EQ(out[0].size(), size_t { 1 } << 19);
    }

    audio.finish();
    render.afterBlock = nullptr;
}
} // namespace

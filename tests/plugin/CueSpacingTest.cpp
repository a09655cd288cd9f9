// Cues at any spacing, as chords, flams, rolls and Fly pressed with a note give them: none may
// click, and where they fall within one block size or another changes nothing.

#include "SongRender.h"

#include <gtest/gtest.h>

namespace
{
using flyvane::test::Song;
using flyvane::test::SongRender;

constexpr int first = 30208;       // a block start at every block size below
constexpr int restart = 2 * first; // the cue that restarts the pass
constexpr int length = restart + 60000;
constexpr int fadeFrames = 480; // 10 ms at 48 kHz

struct Setting
{
    float pitch, verb;
};

const Setting settings[] = { { 0.0f, 0.0f }, { 100.0f, 50.0f } };

// One-second passes on cue, full level throughout, all wet.
flyvane::test::PlainValues cueSettings(const Setting& s)
{
    return { { startID, 2.0f }, { speedSyncID, 0.0f }, { speedFreeID, 1000.0f }, { volID, 100.0f },
             { mixID, 100.0f }, { pitchID, s.pitch },  { verbID, s.verb } };
}

struct Cues
{
    const char* label;
    std::vector<int> notes;
    std::vector<int> flyPresses;
};

std::vector<Cues> spacings()
{
    std::vector<Cues> cases;

    for (const auto spacing : { 0, 1, 100, 240, 479, 480 })
        cases.push_back({ "a third note after the restart", { first, restart, restart + spacing }, {} });

    std::vector<int> train { first };

    for (int k = 0; k < 20; ++k)
        train.push_back(restart + k * 240);

    cases.push_back({ "a train of 20 cues 5 ms apart", train, {} });
    cases.push_back({ "Fly pressed in the block whose first frame holds the note", { first, restart }, { restart } });
    return cases;
}

TEST(CueSpacing, NoSpacingOfCuesClicksMoreThanASingleRestart)
{
    for (const auto& setting : settings)
    {
        for (const auto blockSize : { 1, 64, 512 })
        {
            SongRender render;
            render.set(cueSettings(setting));
            const auto single =
                SongRender::largestStep(render.render(Song {}, length, blockSize, { first, restart }), restart);

            for (const auto& cues : spacings())
            {
                SCOPED_TRACE(testing::Message()
                             << cues.label << " (" << cues.notes.back() - restart << " frames on), pitch "
                             << setting.pitch << ", verb " << setting.verb << ", blocks of " << blockSize);
                const auto out = render.render(Song {}, length, blockSize, cues.notes, cues.flyPresses);
                EXPECT_LE(SongRender::largestStep(out, restart), 1.1f * single);
            }
        }
    }
}

// The cues of a chord start one pass; one a fade time later restarts it.
TEST(CueSpacing, CuesWithinTheFadeTimeJoinTheCueBeforeThem)
{
    SongRender render;
    render.set(cueSettings(settings[0]));
    const auto once = render.render(Song {}, length, 512, { first, restart });

    for (const auto spacing : { 0, 1, 479 })
        EXPECT_EQ(render.render(Song {}, length, 512, { first, restart, restart + spacing }), once) << spacing;

    EXPECT_NE(render.render(Song {}, length, 512, { first, restart, restart + fadeFrames }), once);
}

TEST(CueSpacing, BlockSizesDoNotChangeASampleOfCuedPasses)
{
    const std::vector<int> notes { 100, 7000, 7100, 7500, 30000, 30001, 30479, 30480, 62000 };
    // Fly takes effect at the start of the block it is pressed in: these frames start a block at
    // every size here.
    const std::vector<int> presses { 6656, 40960 };

    for (const auto& setting : settings)
    {
        SongRender render;
        render.set(cueSettings(setting));
        const auto reference = render.render(Song {}, 100000, 512, notes, presses);

        for (const auto blockSize : { 1, 64, 256 })
        {
            SCOPED_TRACE(testing::Message() << "blocks of " << blockSize << ", pitch " << setting.pitch);
            EXPECT_EQ(render.render(Song {}, 100000, blockSize, notes, presses), reference);
        }
    }
}
} // namespace

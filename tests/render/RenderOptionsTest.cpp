/*
 * Checks parseCommandLine in-process: it turns an argument list and a working folder into either
 * Options, a help request, or a one-line error. split() breaks a line into arguments at each
 * space, so most cases read like shell lines, and relative names resolve against a fixed folder.
 * The tests cover the defaults, every option in any order with --set kept in order, choices and
 * fractions given by name, help, each refusal with its reason, and preset lookup against factory
 * presets and a user preset saved through PresetStore.
 */
#include "RenderOptions.h"
#include "PresetStore.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using flyvane::render::parseCommandLine;

// Only used to resolve relative names through getChildFile; no test reads or writes in this
// folder, so it need not exist.
const juce::File cwd("/tmp/work");

juce::StringArray split(const char* line)
{
    // Splits on every space and honours no quote characters, so a name with a space cannot be
    // written this way; the preset test passes a braced list instead. An empty line gives no
    // arguments at all.
    return juce::StringArray::fromTokens(line, " ", "");
}

// With only INPUT and OUTPUT given: 120 BPM, 512-frame blocks, no tail, no settings, no state
// file, no plot, and no overwriting.
TEST(RenderOptions, DefaultsAreThoseOfATypicalHostSession)
{
    const auto parsed = parseCommandLine(split("in.wav out.wav"), cwd);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.input, cwd.getChildFile("in.wav"));
    EXPECT_EQ(o.output, cwd.getChildFile("out.wav"));
    EXPECT_EQ(o.tempo, 120.0);
    EXPECT_EQ(o.blockSize, 512);
    EXPECT_EQ(o.tailSeconds, 0.0);
    EXPECT_TRUE(o.settings.empty());
    EXPECT_EQ(o.state, juce::File());
    EXPECT_EQ(o.plot, juce::File());
    EXPECT_FALSE(o.force);
}

// Options may come before, between and after the two positional names; the first positional is
// INPUT and the second is OUTPUT. A repeated --set id is kept as a second entry rather than
// replacing the first, so settings are applied in the order given.
TEST(RenderOptions, ReadsEveryOptionInAnyOrderAndKeepsSettingsInOrder)
{
    const auto parsed = parseCommandLine(split("--tempo 97.5 --set angle=200 in.flac --set speedSync=0 --state s.bin "
                                               "--block 64 out.aiff --tail 1.5 --plot p.png --set angle=-3 --force"),
                                         cwd);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.tempo, 97.5);
    EXPECT_EQ(o.blockSize, 64);
    EXPECT_EQ(o.tailSeconds, 1.5);
    EXPECT_EQ(o.state, cwd.getChildFile("s.bin"));
    EXPECT_EQ(o.plot, cwd.getChildFile("p.png"));
    EXPECT_TRUE(o.force);
    ASSERT_EQ(o.settings.size(), 3u);
    EXPECT_EQ(o.settings[0].first, "angle");
    EXPECT_EQ(o.settings[0].second, 200.0);
    EXPECT_EQ(o.settings[1].first, "speedSync");
    EXPECT_EQ(o.settings[1].second, 0.0);
    EXPECT_EQ(o.settings[2].second, -3.0); // out of range is the renderer's to clamp, not an error
    EXPECT_EQ(o.input, cwd.getChildFile("in.flac"));
    EXPECT_EQ(o.output, cwd.getChildFile("out.aiff"));
}

// Choices are given by name and stored as their index, e.g. start=bars gives 1, start=Cue gives 2,
// trigger=audio gives 1, and speedBpm=1/8 gives 10. --cue values keep their order and 0 is
// allowed; --meter 7/8 fills both numerator and denominator.
TEST(RenderOptions, ReadsCuesAMidiFileASongPositionAndStartModesByName)
{
    const auto parsed = parseCommandLine(
        split("--cue 1.5 --set start=bars --cue 0 --midi hits.mid --position 10.5 --meter 7/8 --set start=Cue "
              "--sidechain hits.wav --set trigger=audio --set speedBpm=1/8 --set threshold=-30 in.wav out.wav"),
        cwd);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.cueSeconds, (std::vector<double> { 1.5, 0.0 }));
    EXPECT_EQ(o.midi, cwd.getChildFile("hits.mid"));
    EXPECT_EQ(o.positionBeats, 10.5);
    EXPECT_EQ(o.meterNumerator, 7);
    EXPECT_EQ(o.sidechain, cwd.getChildFile("hits.wav"));
    EXPECT_EQ(o.meterDenominator, 8);
    ASSERT_EQ(o.settings.size(), 5u);
    EXPECT_EQ(o.settings[0], (std::pair<juce::String, double> { "start", 1.0 }));
    EXPECT_EQ(o.settings[1], (std::pair<juce::String, double> { "start", 2.0 }));
    EXPECT_EQ(o.settings[2], (std::pair<juce::String, double> { "trigger", 1.0 })) << "a choice by its name";
    EXPECT_EQ(o.settings[3], (std::pair<juce::String, double> { "speedBpm", 10.0 }));
    EXPECT_EQ(o.settings[4], (std::pair<juce::String, double> { "threshold", -30.0 }));
}

// An absolute name is not joined onto cwd.
TEST(RenderOptions, AbsolutePathsStayAsGiven)
{
    const auto parsed = parseCommandLine(split("/data/a.wav /data/b.wav"), cwd);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->input, juce::File("/data/a.wav"));
}

// Help wins over everything else, for both the long and short forms and even after a lone INPUT
// that would otherwise be refused as missing OUTPUT; it is reported through helpRequested with an
// empty error.
TEST(RenderOptions, HelpIsNotAnError)
{
    for (const auto* line : { "--help", "-h", "in.wav --help" })
    {
        const auto parsed = parseCommandLine(split(line), cwd);
        EXPECT_TRUE(parsed.helpRequested) << line;
        EXPECT_TRUE(parsed.error.isEmpty()) << line;
    }
}

// Parameter ids are matched by exact case (Angle is unknown), and a value must be one whole finite
// number (12dB, empty, nan and inf are refused). Here --block refuses 0, 1.5 and 100000, and
// --meter refuses a bare number, a zero or 65 numerator, a denominator of 6, and a negative
// denominator.
TEST(RenderOptions, RefusesBadCommandLinesWithAReason)
{
    struct Case
    {
        const char* line;
        const char* errorPart;
    };
    const Case cases[] = {
        { "in.wav", "needs INPUT and OUTPUT" },
        { "", "needs INPUT and OUTPUT" },
        { "a.wav b.wav c.wav", "too many" },
        { "--set colour=3 in.wav out.wav", "unknown parameter 'colour'" },
        { "--set Angle=3 in.wav out.wav", "unknown parameter 'Angle'" },
        { "--set angle=abc in.wav out.wav", "needs a number" },
        { "--set angle=12dB in.wav out.wav", "needs a number" },
        { "--set angle= in.wav out.wav", "needs a number" },
        { "--set angle=nan in.wav out.wav", "needs a number" },
        { "--set angle=inf in.wav out.wav", "needs a number" },
        { "--set angle in.wav out.wav", "ID=VALUE" },
        { "--set =3 in.wav out.wav", "ID=VALUE" },
        { "--tempo 0 in.wav out.wav", "--tempo" },
        { "--tempo fast in.wav out.wav", "--tempo" },
        { "--block 0 in.wav out.wav", "--block" },
        { "--block 1.5 in.wav out.wav", "--block" },
        { "--block 100000 in.wav out.wav", "--block" },
        { "--tail -1 in.wav out.wav", "--tail" },
        { "--volume 3 in.wav out.wav", "unknown option --volume" },
        { "in.wav out.wav --plot", "--plot needs a value" },
        { "--set start=sometimes in.wav out.wav", "needs a number" },
        { "--cue -1 in.wav out.wav", "--cue" },
        { "--cue soon in.wav out.wav", "--cue" },
        { "--position nan in.wav out.wav", "--position" },
        { "in.wav out.wav --midi", "--midi needs a value" },
        { "--meter 3 in.wav out.wav", "--meter" },
        { "--meter 0/4 in.wav out.wav", "--meter" },
        { "--meter 5/6 in.wav out.wav", "--meter" },
        { "--meter 4/-4 in.wav out.wav", "--meter" },
        { "--meter 65/4 in.wav out.wav", "--meter" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseCommandLine(split(c.line), cwd);
        EXPECT_FALSE(parsed.options) << c.line;
        EXPECT_FALSE(parsed.helpRequested) << c.line;
        EXPECT_TRUE(parsed.error.contains(c.errorPart)) << c.line << " gave: " << parsed.error;
        // Every refusal stays on a single line, which the command-line tests rely on when they
        // check stderr for one line.
        EXPECT_FALSE(parsed.error.containsChar('\n')) << c.line;
    }
}

// A factory preset or one of the user's by its name in any case, the exact name first; anything else
// is a command line that cannot be used.
TEST(RenderOptions, TakesAFactoryOrAUserPresetByNameAndRefusesAnyOther)
{
    // Writes a user preset named My Jet with an empty PARAMETERS tree into the user's preset
    // folder, so this case list can find it by name.
    const flyvane::PresetStore store;
    const auto mine = store.save("My Jet", juce::ValueTree("PARAMETERS"), true);
    ASSERT_TRUE(mine.wasOk()) << mine.getErrorMessage();

    struct Case
    {
        const char* name;
        const char* taken; // nullptr: refused
    };
    // An exact name is tried first, then a match that ignores case; the first column is the name
    // as typed, the second is the preset that should be taken. A name with a path part is refused,
    // and so is the empty name.
    const Case cases[] = {
        { "Jet Fly-By", "Jet Fly-By" },
        { "jet fly-by", "Jet Fly-By" },
        { "Ping-Pong 1/8", "Ping-Pong 1/8" },
        { "default", "Default" },
        { "DEFAULT", "Default" },
        { "My Jet", "My Jet" },
        { "my jet", "My Jet" },
        { "MY JET", "My Jet" },
        { "Nothing Like It", nullptr },
        { "../My Jet", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto parsed = parseCommandLine({ "--preset", c.name, "--set", "angle=3", "in.wav", "out.wav" }, cwd);

        if (c.taken == nullptr)
        {
            EXPECT_FALSE(parsed.options);
            // The error quotes the name as typed and includes the user preset folder, showing
            // where files were looked for.
            EXPECT_TRUE(parsed.error.startsWith(juce::String("unknown preset '") + c.name + "'")) << parsed.error;
            EXPECT_TRUE(parsed.error.contains(flyvane::PresetStore::defaultFolder().getFullPathName()));
            EXPECT_FALSE(parsed.error.containsChar('\n'));
            continue;
        }

        ASSERT_TRUE(parsed.options) << parsed.error;
        // The stored name is the preset's own spelling, e.g. jet fly-by gives Jet Fly-By.
        EXPECT_EQ(parsed.options->preset, c.taken);
        // --preset takes only its one value, so the following --set is still kept as a setting
        // alongside the preset.
        ASSERT_EQ(parsed.options->settings.size(), 1u);
    }
}
} // namespace

// Runs the built flyvane-render as a user would, with stderr on a pipe rather than a terminal.

#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "PresetStore.h"
#include "RenderProcess.h"
#include "RenderTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using flyvane::test::runRenderer;
using flyvane::test::ScratchFolder;
using flyvane::test::writeSine;

// Each test gets its own ScratchFolder with a fresh in.wav; path() hands the renderer full path
// names, so every argument points inside that folder wherever the renderer runs.
class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A 0.5 s sine, 16-bit stereo at 44.1 kHz, read as INPUT by every test.
        writeSine(folder.file("in.wav"), { "wav", 16, 2, 44100.0 }, 0.5);
    }

    juce::String path(const char* name) const
    {
        return folder.file(name).getFullPathName();
    }

    ScratchFolder folder;
};

// Because stderr is a pipe, a run that succeeds must print nothing at all, while still writing
// both the FLAC output and the PNG plot.
TEST_F(CommandLine, ASuccessfulRenderPrintsNothingWhenNotOnATerminal)
{
    const auto run =
        runRenderer({ "--tempo", "100", "--set", "angle=200", "--set", "speedSync=0", "--set", "speedFree=2500",
                      "--tail", "0.2", "--plot", path("out.png"), path("in.wav"), path("out.flac") });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(folder.file("out.flac").existsAsFile());
    EXPECT_TRUE(folder.file("out.png").existsAsFile());
}

// vol=150 lies outside the parameter's range: the render still succeeds, and the only output is a
// single warning line that quotes the setting as typed.
TEST_F(CommandLine, AClampedValueIsAWarningNotAnError)
{
    const auto run = runRenderer({ "--set", "vol=150", path("in.wav"), path("out.wav") });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.startsWith("flyvane-render: warning: vol=150")) << run.output;
    // trimEnd drops the final newline, so any newline still found means a second line was printed.
    EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << run.output;
}

TEST_F(CommandLine, EachErrorIsOneLineAndANonZeroExit)
{
    // taken.wav holds text so that each case can prove an existing file is left as it was when
    // --force is absent.
    folder.file("taken.wav").replaceWithText("keep me");

    struct Case
    {
        juce::StringArray arguments;
        const char* errorPart;
    };
    // Each case pairs the arguments with part of the expected reason: missing input, OUTPUT the
    // same as INPUT, an existing OUTPUT, an unknown id, a value that is not a number, and a lone
    // positional.
    const Case cases[] = {
        { { path("missing.wav"), path("out.wav") }, "no such INPUT" },
        { { path("in.wav"), path("in.wav") }, "OUTPUT is the INPUT" },
        { { path("in.wav"), path("taken.wav") }, "--force" },
        { { "--set", "speed=3", path("in.wav"), path("out.wav") }, "unknown parameter 'speed'" },
        { { "--set", "angle=left", path("in.wav"), path("out.wav") }, "needs a number" },
        { { path("in.wav") }, "needs INPUT and OUTPUT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runRenderer(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.output.startsWith("flyvane-render: ")) << run.output;
        EXPECT_TRUE(run.output.contains(c.errorPart)) << run.output;
        EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << run.output;
        // Nothing in this test creates out.wav, so a file written by any failing case would be
        // found here and in every later case.
        EXPECT_FALSE(folder.file("out.wav").exists());
        EXPECT_EQ(folder.file("taken.wav").loadFileAsString(), "keep me");
    }
}

// Scripts can tell a command line it did not understand (2) from a render that failed (1).
TEST_F(CommandLine, UsageErrorsExitTwoAndPointToHelpWhileRenderFailuresExitOne)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        bool pointsToHelp;
    };
    // Errors that point to --help exit 2: a bad value, an unknown option, an option missing its
    // value at the end, and an unknown preset. Errors that exit 1 come from reading files: a
    // missing input, a --state that is an audio file, and a preset file that exists but is empty.
    const Case cases[] = {
        { { "--tempo", "fast", path("in.wav"), path("out.wav") }, 2, true },
        { { "--volume", "3", path("in.wav"), path("out.wav") }, 2, true },
        { { path("in.wav"), path("out.wav"), "--plot" }, 2, true },
        { { path("missing.wav"), path("out.wav") }, 1, false },
        { { "--state", path("in.wav"), path("in.wav"), path("out.wav") }, 1, false },
        { { "--preset", "No Such Preset", path("in.wav"), path("out.wav") }, 2, true },
        { { "--preset", "Empty", path("in.wav"), path("out.wav") }, 1, false },
    };
    // A user preset that exists but cannot be read fails the render, not the command line.
    const auto presets = flyvane::PresetStore::defaultFolder();
    // The empty Empty.flyvane in the user's preset folder lets the name resolve while parsing, so
    // the failure comes only when the file is read.
    ASSERT_TRUE(presets.createDirectory().wasOk());
    ASSERT_TRUE(presets.getChildFile("Empty.flyvane").create().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runRenderer(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Checked on the trimmed text, so a trailing newline does not decide the result.
        EXPECT_EQ(run.output.trimEnd().endsWith(" (see --help)"), c.pointsToHelp) << run.output;
    }
}

// "--preset default" means the factory's Default, as "DEFAULT" does; a preset of the user's saved
// as "default" before such names were refused takes that exact name over it.
TEST_F(CommandLine, PresetDefaultInAnyCaseIsTheFactoryPresetUnlessAFileHasThatExactName)
{
    // Renders with the given preset and returns the bytes of the output file; renders are compared
    // by equal bytes.
    const auto render = [this](const char* preset, const char* output)
    {
        const auto run = runRenderer({ "--preset", preset, path("in.wav"), path(output) });
        EXPECT_EQ(run.exitCode, 0) << preset << ": " << run.output;
        juce::MemoryBlock samples;
        EXPECT_TRUE(folder.file(output).loadFileAsData(samples)) << preset;
        return samples;
    };

    const auto factoryDefault = render("Default", "factory.wav");
    const auto jet = render("Jet Fly-By", "jet.wav");
    // Default and Jet Fly-By must sound different, or the equalities below would prove nothing.
    ASSERT_FALSE(factoryDefault == jet);
    EXPECT_TRUE(render("default", "lower.wav") == factoryDefault) << "default should sound as the factory Default";
    EXPECT_TRUE(render("DEFAULT", "upper.wav") == factoryDefault) << "DEFAULT should sound as the factory Default";

    // A file of the user's named "default", holding Jet Fly-By's settings.
    const auto presets = flyvane::PresetStore::defaultFolder();
    ASSERT_TRUE(presets.createDirectory().wasOk());
    // JUCE is initialised here because this test builds a processor in its own process to produce
    // Jet Fly-By's state.
    const juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor jetSettings;
    jetSettings.loadFactoryPreset(flyvane::findFactoryPreset("Jet Fly-By"));
    // Saves Jet Fly-By's state under the exact name "default"; from here on only the lowercase
    // spelling should find this file.
    ASSERT_TRUE(presets.getChildFile("default.flyvane")
                    .replaceWithText(flyvane::PresetStore::fileText("default", jetSettings.presetState())));

    EXPECT_TRUE(render("default", "user.wav") == jet) << "default should sound as the file of Jet Fly-By settings";
    EXPECT_TRUE(render("DEFAULT", "upper-again.wav") == factoryDefault)
        << "DEFAULT should sound as the factory Default";
    EXPECT_TRUE(render("Default", "factory-again.wav") == factoryDefault)
        << "Default should sound as the factory Default";
    // The preset folder is shared with other tests, so leaving this file behind would make their
    // "default" play Jet Fly-By.
    presets.getChildFile("default.flyvane").deleteFile();
}

// --help exits 0, and its text names every option and the factory preset Jet Fly-By.
TEST_F(CommandLine, HelpListsEveryOption)
{
    const auto run = runRenderer({ "--help" });
    EXPECT_EQ(run.exitCode, 0);

    for (const auto* option :
         { "--tempo", "--set", "--state", "--preset", "--block", "--tail", "--plot", "--force", "Jet Fly-By" })
        EXPECT_TRUE(run.output.contains(option)) << option;
}
} // namespace

// What a DAW sees of the Flyvane.vst3 bundle this build made, loaded through JUCE's VST3 hosting.

#include "PluginHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Name and default text a host shows for one of the plug-in's own parameters, compared as strings
// against what the loaded instance reports.
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
};

// Host order, with the defaults as the host shows them.
constexpr ExpectedParameter expectedParameters[] = {
    { "Angle", "45" },         { "Speed BPM", "1/8" },   { "Speed Free", "1000" }, { "Speed Sync", "On" },
    { "Vol", "50.00" },        { "Pitch", "50.00" },     { "Verb", "50.00" },      { "Input", "0.00" },
    { "Mix", "100.00" },       { "Output", "0.00" },     { "Start", "Loop" },      { "Fly", "Off" },
    { "Trigger", "MIDI/Fly" }, { "Threshold", "-24.0" }, { "Distance", "25.0" },   { "Height", "0" },
    { "Path", "Line" },        { "Space", "Stereo" },
};

// Eighteen entries; the tests use it both as the count of own parameters and as the index where
// the wrapper's two extra parameters begin.
constexpr int numOwnParameters = static_cast<int>(std::size(expectedParameters));

// Loads a fresh instance of the built bundle before each test at 48 kHz with 512-sample blocks, so
// no test sees another's parameter, bus or editor changes.
class HostedFlyvane : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        loaded = flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), sampleRate, blockSize, error);
        // A fatal assertion in SetUp skips the test body, so plugin() is only reached with a
        // non-null instance; the loader's error text is printed on failure.
        ASSERT_NE(loaded.instance, nullptr) << error;
    }

    // Valid only after SetUp succeeded; the instance stays owned by loaded.
    juce::AudioPluginInstance& plugin()
    {
        return *loaded.instance;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    flyvane::host::LoadedPlugin loaded;
};

// Scans the bundle as a host does and checks what a plug-in list would show, then what the loaded
// instance reports for MIDI and latency.
TEST_F(HostedFlyvane, BundleHoldsOneEffectClassFromMarrowick)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, flyvane::host::builtVst3Bundle().getFullPathName());

    // A bundle exposing several classes, or none, stops the test here before d is read.
    ASSERT_EQ(types.size(), 1);
    const auto& d = *types.getFirst();
    EXPECT_EQ(d.name, "Flyvane");
    EXPECT_EQ(d.manufacturerName, "Marrowick");
    EXPECT_EQ(d.version, "1.3.0");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_TRUE(d.category.contains("Fx")) << d.category;
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);

    // An effect on an audio track that also takes note-ons, which start passes on cue.
    EXPECT_TRUE(plugin().acceptsMidi());
    EXPECT_FALSE(plugin().producesMidi());
    // Zero latency means hosts add no delay compensation for this plug-in.
    EXPECT_EQ(plugin().getLatencySamples(), 0);
}

TEST_F(HostedFlyvane, ShowsItsOwnParametersInOrderThenTheWrappersBypassAndProgramAndNothingElse)
{
    // MIDI input is on, and JUCE's wrapper would add 2,080 "MIDI CC" parameters unless told not to.
    const auto& params = plugin().getParameters();
    // Eighteen own parameters plus the wrapper's bypass and program; the second check ties the
    // literal 20 to the table, so both must change together.
    ASSERT_EQ(params.size(), 20);
    ASSERT_EQ(params.size(), numOwnParameters + 2);

    for (int i = 0; i < numOwnParameters; ++i)
    {
        // Reports the failing index, which is also the row in expectedParameters.
        SCOPED_TRACE(i);
        const auto* p = params[i];
        const auto& expected = expectedParameters[i];
        EXPECT_EQ(p->getName(64), expected.name);
        // The instance itself turns its default into text, so this checks the display format as
        // well as the default, for example Threshold must read "-24.0" with one decimal.
        EXPECT_EQ(p->getText(p->getDefaultValue(), 64), expected.defaultText);
        // A freshly loaded instance must sit at its defaults, with no state carried over from an
        // earlier load.
        EXPECT_EQ(p->getValue(), p->getDefaultValue());
        EXPECT_TRUE(p->isAutomatable());
    }

    // The plug-in has no bypass of its own; JUCE's VST3 wrapper appends one, and hosts see it last.
    const auto* bypass = params[numOwnParameters];
    // JUCE's hosting must recognise this exact parameter as the bypass, not merely find one with
    // that name.
    EXPECT_EQ(plugin().getBypassParameter(), bypass);
    EXPECT_EQ(bypass->getName(64), "Bypass");
    // Zero means not bypassed.
    EXPECT_EQ(bypass->getValue(), 0.0f);

    // With more than one program, the wrapper adds the program change that hosts choose programs by;
    // the host shows it by the chosen program's name.
    const auto* program = params[numOwnParameters + 1];
    EXPECT_EQ(program->getName(64), "Program");
    EXPECT_EQ(program->getValue(), 0.0f);
    // The program parameter at 0 selects the first program, whose name must be "Default".
    EXPECT_EQ(program->getCurrentValueAsText(), "Default");
}

// Each case proposes a main input, a sidechain input and a main output, checks that the query and
// the switch agree, and that a refused layout leaves the current one untouched.
TEST_F(HostedFlyvane, AcceptsMatchingMonoOrStereoAndSurroundOrAmbisonicOutputsWithTheSidechainOnOrOff)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* label;
        Set in, out, sidechain;
        bool accepted;
    };
    // Accepted: matching mono or stereo, and mono or stereo in with a 5.1, 7.1, 7.1.4 or first- to
    // third-order ambisonic out; refused: mismatched mono and stereo, surround or ambisonic in,
    // and 5.0, 7.1 SDDS or fourth-order ambisonic out.
    const Case cases[] = {
        { "stereo/stereo", Set::stereo(), Set::stereo(), Set::disabled(), true },
        { "mono/mono", Set::mono(), Set::mono(), Set::disabled(), true },
        { "stereo/stereo with a stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "mono/mono with a stereo sidechain", Set::mono(), Set::mono(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), Set::disabled(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), Set::disabled(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { "5.0/5.0", Set::create5point0(), Set::create5point0(), Set::disabled(), false },
        { "stereo/ambisonic 4", Set::stereo(), Set::ambisonic(4), Set::disabled(), false },
        { "stereo/7.1 SDDS", Set::stereo(), Set::create7point1SDDS(), Set::disabled(), false },
        { "ambisonic 1/ambisonic 1", Set::ambisonic(1), Set::ambisonic(1), Set::disabled(), false },
        { "stereo/5.1", Set::stereo(), Set::create5point1(), Set::disabled(), true },
        { "mono/5.1", Set::mono(), Set::create5point1(), Set::stereo(), true },
        { "stereo/7.1", Set::stereo(), Set::create7point1(), Set::disabled(), true },
        { "mono/7.1", Set::mono(), Set::create7point1(), Set::disabled(), true },
        { "stereo/7.1.4", Set::stereo(), Set::create7point1point4(), Set::stereo(), true },
        { "mono/7.1.4", Set::mono(), Set::create7point1point4(), Set::disabled(), true },
        { "stereo/ambisonic 1", Set::stereo(), Set::ambisonic(1), Set::disabled(), true },
        { "mono/ambisonic 2", Set::mono(), Set::ambisonic(2), Set::stereo(), true },
        { "stereo/ambisonic 3", Set::stereo(), Set::ambisonic(3), Set::disabled(), true },
        { "mono/ambisonic 3", Set::mono(), Set::ambisonic(3), Set::disabled(), true },
    };

    // Bus 0 is the main input and bus 1 the sidechain, which each layout below fills in that
    // order.
    ASSERT_EQ(plugin().getBusCount(true), 2);
    EXPECT_EQ(plugin().getBus(true, 1)->getName(), "Sidechain");
    EXPECT_FALSE(plugin().getBus(true, 1)->isEnabled()) << "off until the host switches it on";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);

        // Cases run in sequence on one instance, so before is the last accepted layout, not
        // necessarily the starting stereo one.
        const auto before = plugin().getBusesLayout();
        EXPECT_EQ(plugin().checkBusesLayoutSupported(layout), c.accepted);
        EXPECT_EQ(plugin().setBusesLayout(layout), c.accepted);
        // An accepted layout must be applied exactly; a refused one must leave the buses as they
        // were.
        EXPECT_TRUE(plugin().getBusesLayout() == (c.accepted ? layout : before));
    }
}

// Feeds eight consecutive blocks of a half-scale sine and checks each output channel is finite,
// within full scale and still carrying signal.
TEST_F(HostedFlyvane, StereoBlockComesOutFiniteAndAudible)
{
    plugin().prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    // Several blocks, so the engine's state carries over between calls as in playback.
    for (int block = 0; block < 8; ++block)
    {
        // The phase runs on across blocks: sample n of block b sits at b*512+n, so the input is
        // one unbroken tone with a period of about 126 samples and an RMS near 0.35.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, 0.5f * std::sin(0.05f * static_cast<float>(block * blockSize + i)));

        plugin().processBlock(buffer, midi);

        ASSERT_EQ(buffer.getNumChannels(), 2);
        ASSERT_EQ(buffer.getNumSamples(), blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE(testing::Message() << "block " << block << ", channel " << ch);
            const auto* samples = buffer.getReadPointer(ch);
            EXPECT_TRUE(std::all_of(samples, samples + blockSize, [](float x) { return std::isfinite(x); }));
            // The output stage's clipper keeps every sample within full scale.
            EXPECT_LE(buffer.getMagnitude(ch, 0, blockSize), 1.0f);
            // An RMS above 0.1 rules out silence or a near-mute at default settings.
            EXPECT_GT(buffer.getRMSLevel(ch, 0, blockSize), 0.1f);
        }
    }

    // Pairs with prepareToPlay above, as a host does when playback stops.
    plugin().releaseResources();
}

// In "Cue" the wet signal waits in silence; a rise of "fly" from the host's automation starts a
// pass at the block's start, and a MIDI note-on starts one at its own frame.
TEST_F(HostedFlyvane, FlyAutomationAndNoteOnsStartPassesOnCue)
{
    auto& params = plugin().getParameters();
    // Values are normalised 0 to 1; index 10 is "Start" in the expectedParameters order.
    params[10]->setValueNotifyingHost(1.0f); // "start": Cue
    params[5]->setValueNotifyingHost(0.0f);  // "pitch"
    params[6]->setValueNotifyingHost(0.0f);  // "verb"
    plugin().prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    // Each call feeds a constant 0.5 on both channels, clears the MIDI so a note is sent only
    // once, and returns channel 0's peak after processing.
    const auto play = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5f, blockSize);

        plugin().processBlock(buffer, midi);
        midi.clear();
        return buffer.getMagnitude(0, 0, blockSize);
    };

    // Exactly zero, not merely quiet: the wet path must be fully silent before any cue.
    EXPECT_EQ(play(), 0.0f) << "no pass before a cue";

    // Fly going from 0 to 1 is the rise being tested; it is set back to 0 right after this block.
    params[11]->setValueNotifyingHost(1.0f);
    EXPECT_GT(play(), 0.1f) << "the rise of fly starts a pass";
    params[11]->setValueNotifyingHost(0.0f);

    // A pass of 1/8 at 120 BPM lasts a quarter of a second; then silence until the next cue.
    for (int block = 0; block * blockSize < static_cast<int>(sampleRate / 4.0); ++block)
        play();

    // At 48 kHz a quarter second is 12000 samples; the loop runs blocks 0 to 23, 12288 samples, so
    // the pass has ended before this block.
    EXPECT_EQ(play(), 0.0f);

    // A note-on placed at frame 200 of the next block.
    midi.addEvent(juce::MidiMessage::noteOn(5, 30, 0.9f), 200);
    play();
    // Frames 0 to 200 inclusive must stay silent, so the pass may begin only after the note's
    // frame.
    EXPECT_EQ(buffer.getMagnitude(0, 0, 201), 0.0f) << "silent up to the note's frame";
    // The remaining 311 samples, frames 201 to 511, must carry the pass.
    EXPECT_GT(buffer.getMagnitude(0, 201, blockSize - 201), 0.05f) << "the pass runs from the note";

    plugin().releaseResources();
}

// Opens the editor in its own desktop window, waits for it to appear, and checks its size and that
// deleting it detaches it from the instance.
TEST_F(HostedFlyvane, EditorOpensOnTheDesktopAt800By500)
{
    ASSERT_TRUE(plugin().hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin().createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    // Let the window manager map the window and the plug-in attach its view.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    EXPECT_TRUE(editor->isShowing());
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 500);

    // The host closes the window before it deletes the plug-in.
    editor.reset();
    // Deleting an editor tells its processor, so the instance no longer reports an active one.
    EXPECT_EQ(plugin().getActiveEditor(), nullptr);
}

// Runs the separate probe program on the built bundle, with no fixture, and checks its printed
// identity and one line per own parameter.
TEST(FlyvaneProbe, PrintsIdentityAndParametersOfTheBuiltBundle)
{
    juce::ChildProcess probe;
    // FLYVANE_PROBE is the program to run, with the bundle path as its one argument.
    ASSERT_TRUE(probe.start(juce::StringArray { FLYVANE_PROBE, flyvane::host::builtVst3Bundle().getFullPathName() }));
    const auto output = probe.readAllProcessOutput();
    // Waits at most 30 seconds for the probe to exit after its output has been read.
    ASSERT_TRUE(probe.waitForProcessToFinish(30000));
    // A non-zero exit prints the probe's whole output with the failure.
    EXPECT_EQ(probe.getExitCode(), 0u) << output;

    EXPECT_TRUE(output.contains("Flyvane by Marrowick, version 1.3.0")) << output;

    const auto lines = juce::StringArray::fromLines(output);
    for (int i = 0; i < numOwnParameters; ++i)
    {
        const auto& expected = expectedParameters[i];
        // A line matches row i when, trimmed, it starts with the index and a space, holds the name
        // between spaces and ends with "= " and the default; for row 0, "0 Angle = 45" matches,
        // and the space after the index keeps row 1 from matching a line for row 10.
        const auto found = std::any_of(lines.begin(), lines.end(),
                                       [&](const juce::String& line)
                                       {
                                           const auto fields = line.trim();
                                           return fields.startsWith(juce::String(i) + " ") &&
                                                  fields.contains(juce::String(" ") + expected.name + " ") &&
                                                  fields.endsWith(juce::String("= ") + expected.defaultText);
                                       });
        EXPECT_TRUE(found) << "parameter " << i << " (" << expected.name << " = " << expected.defaultText
                           << ") missing from:\n"
                           << output;
    }
}
} // namespace

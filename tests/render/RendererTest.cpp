/*
 * Tests renderFile against the plugin processor it drives. processDirectly runs the same samples,
 * parameters, tempo and block size through a FlyvaneAudioProcessor, with a zeroed tail appended,
 * to give the expected output. The tests compare rendered files with that output or with each
 * other sample by sample. They cover clamping of out-of-range values, the order in which a state
 * file, a preset and --set values are applied, the error message for each kind of bad input, and
 * progress reporting. The fixture's scratch folder holds every input and output.
 */
#include "Renderer.h"
#include "FactoryPresets.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "PresetStore.h"
#include "PresetValues.h"
#include "RenderOptions.h"
#include "RendererFixture.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
using flyvane::render::Options;
using flyvane::render::renderFile;
using flyvane::render::RenderHooks;
using flyvane::test::FillingStream;
using flyvane::test::readAudio;
using flyvane::test::Renderer;
using flyvane::test::ScratchFolder;
using flyvane::test::SignalFormat;
using flyvane::test::writeSine;

// The same samples straight through the processor, block by block.
juce::AudioBuffer<float> processDirectly(const juce::AudioBuffer<float>& input, double sampleRate, const Options& o,
                                         int tailSamples)
{
    // A fresh processor each call, so no state carries over from another render.
    FlyvaneAudioProcessor processor;
    // Only mono and stereo are set up here; three-channel input is a refusal case below.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = set;
    layout.outputBuses.getReference(0) = set;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(processor.setBusesLayout(layout));

    // Values are applied in order, so a later entry for the same id wins.
    for (const auto& [id, value] : o.settings)
        flyvane::test::setParameter(processor, id, static_cast<float>(value));

    // What a DAW's transport reports while it plays: the test's own, so a render that departs
    // from a playing host shows up as a difference.
    flyvane::test::TestPlayHead transport;
    // Only the tempo is set from the options; the play head is detached before returning because
    // it lives on this function's stack.
    transport.bpm = o.tempo;
    processor.setPlayHead(&transport);
    // The block size passed here must match the largest block processBlock gets below.
    processor.prepareToPlay(sampleRate, o.blockSize);

    // The input plus the tail, zeroed first so the processor sees silence after the input ends.
    juce::AudioBuffer<float> all(input.getNumChannels(), input.getNumSamples() + tailSamples);
    all.clear();

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        all.copyFrom(ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    // Walks the buffer in blockSize steps; the last block is shorter when the length is not a
    // multiple. For example, 100-sample blocks over 33600 samples end with a full block, while
    // 333-sample blocks leave a 300-sample remainder.
    for (int start = 0; start < all.getNumSamples(); start += o.blockSize)
    {
        const auto n = juce::jmin(o.blockSize, all.getNumSamples() - start);
        // This buffer points into all's channel memory at offset start, so processBlock writes its
        // output in place.
        juce::AudioBuffer<float> block(all.getArrayOfWritePointers(), all.getNumChannels(), start, n);
        processor.processBlock(block, midi);
    }

    processor.setPlayHead(nullptr);
    return all;
}

// Covers each input format, including bit depths and sample rates, alongside block sizes of 100
// and 333 that do not divide evenly and a range of tempos.
TEST_F(Renderer, RenderedFileEqualsTheSamplesProcessedDirectlyAndKeepsTheInputFormat)
{
    struct Case
    {
        SignalFormat in;
        const char* outputExtension;
        int blockSize;
        double tempo;
    };
    const Case cases[] = {
        { { "wav", 32, 2, 48000.0 }, "wav", 512, 120.0 },   { { "wav", 16, 1, 44100.0 }, "wav", 100, 97.0 },
        { { "wav", 24, 2, 96000.0 }, "flac", 1024, 140.0 }, { { "aiff", 24, 2, 44100.0 }, "aiff", 333, 120.0 },
        { { "flac", 16, 1, 48000.0 }, "flac", 512, 60.0 },  { { "flac", 24, 2, 22050.0 }, "wav", 64, 180.0 },
    };

    for (const auto& c : cases)
    {
        const auto label = c.in.extension + " " + juce::String(c.in.bits) + "-bit x" + juce::String(c.in.channels) +
                           " -> " + c.outputExtension + ", block " + juce::String(c.blockSize);
        SCOPED_TRACE(label.toStdString());

        auto o = optionsFor("in." + c.in.extension, juce::String("out.") + c.outputExtension);
        o.force = true;
        o.blockSize = c.blockSize;
        o.tempo = c.tempo;
        // The output's length must be the input's plus this tail, which the sample count checked
        // below confirms.
        o.tailSeconds = 0.1;
        o.settings = { { "angle", 200.0 }, { "speedSync", 0.0 }, { "speedFree", 300.0 },
                       { "vol", 20.0 },    { "mix", 80.0 },      { "input", 3.0 } };
        writeSine(o.input, c.in, 0.7);

        const auto result = renderFile(o);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

        // The input is read back from the file, so the direct path starts from the same quantised
        // samples the renderer read.
        const auto input = readAudio(o.input);
        const auto output = readAudio(o.output);
        ASSERT_TRUE(output.valid);
        EXPECT_EQ(output.sampleRate, c.in.sampleRate);
        // The output keeps the input's bit depth even when its container changes, as in 24-bit WAV
        // to FLAC.
        EXPECT_EQ(output.bits, c.in.bits);
        ASSERT_EQ(output.samples.getNumChannels(), c.in.channels);

        // For example, 0.1 s at 96000 Hz is 9600 samples and at 22050 Hz it is 2205.
        const auto tail = static_cast<int>(std::lround(0.1 * c.in.sampleRate));
        const auto expected = processDirectly(input.samples, input.sampleRate, o, tail);
        ASSERT_EQ(output.samples.getNumSamples(), expected.getNumSamples());

        // Integer formats round each sample to the nearest step; 32-bit WAV is float and exact.
        const auto tolerance = c.in.bits == 32 ? 0.0f : 1.0f / static_cast<float>(1 << (c.in.bits - 1));
        // A 16-bit file allows a difference of 1/32768 and a 24-bit file 1/8388608; the 1.01 below
        // covers float rounding in the comparison.
        auto worst = 0.0f;

        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = juce::jmax(worst, std::abs(output.samples.getSample(ch, i) - expected.getSample(ch, i)));

        EXPECT_LE(worst, tolerance * 1.01f);
    }
}

TEST_F(Renderer, OutOfRangeValuesAreClampedWithAWarning)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 0.3);

    auto clamped = optionsFor("in.wav", "clamped.wav");
    // Both values are outside their ranges, one above and one below.
    clamped.settings = { { "angle", 400.0 }, { "output", -30.0 } };
    juce::StringArray warnings;
    RenderHooks hooks;
    hooks.warning = [&warnings](const juce::String& w) { warnings.add(w); };
    ASSERT_TRUE(renderFile(clamped, hooks).wasOk());

    // One warning per clamped value, in the order they were given.
    ASSERT_EQ(warnings.size(), 2);
    // The warning names the value given and the limit it was moved to.
    EXPECT_TRUE(warnings[0].startsWith("angle=400")) << warnings[0];
    EXPECT_TRUE(warnings[0].contains("360")) << warnings[0];
    EXPECT_TRUE(warnings[1].startsWith("output=-30")) << warnings[1];

    auto edge = optionsFor("in.wav", "edge.wav");
    // The limits the clamped values should come to, given directly with no warning.
    edge.settings = { { "angle", 360.0 }, { "output", -12.0 } };
    ASSERT_TRUE(renderFile(edge).wasOk());

    const auto a = readAudio(clamped.output).samples;
    const auto b = readAudio(edge.output).samples;
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());

    // The clamped render must match the one at the limits bit for bit.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i));
}

TEST_F(Renderer, LoadsASavedStateAndLetsSetOverrideIt)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 0.3);

    {
        // The scope ends the saved processor before any render runs.
        FlyvaneAudioProcessor saved;
        flyvane::test::setParameters(saved, { { "angle", 250.0f }, { "speedSync", 0.0f }, { "speedFree", 400.0f } });
        juce::MemoryBlock block;
        saved.getStateInformation(block);
        ASSERT_TRUE(folder.file("state.bin").replaceWithData(block.getData(), block.getSize()));
    }

    auto fromState = optionsFor("in.wav", "state.wav");
    fromState.state = folder.file("state.bin");
    // The state has speedFree at 400 and the setting replaces it with 900, so --set is applied
    // after the state.
    fromState.settings = { { "speedFree", 900.0 } };
    ASSERT_TRUE(renderFile(fromState).wasOk());

    auto fromSettings = optionsFor("in.wav", "set.wav");
    // The same three values given by hand, which is what the state plus override should amount to.
    fromSettings.settings = { { "angle", 250.0 }, { "speedSync", 0.0 }, { "speedFree", 900.0 } };
    ASSERT_TRUE(renderFile(fromSettings).wasOk());

    auto defaults = optionsFor("in.wav", "defaults.wav");
    // Without this comparison the test would also pass if both the state and the settings were
    // ignored.
    ASSERT_TRUE(renderFile(defaults).wasOk());

    const auto a = readAudio(fromState.output).samples;
    const auto b = readAudio(fromSettings.output).samples;
    const auto d = readAudio(defaults.output).samples;
    auto differsFromDefaults = false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i));
            // At least one sample must differ from the defaults, to show the state changed
            // something.
            differsFromDefaults = differsFromDefaults || a.getSample(ch, i) != d.getSample(ch, i);
        }

    EXPECT_TRUE(differsFromDefaults);
}

// A preset sets every parameter, and --set still wins over it: the same as giving its values by hand.
TEST_F(Renderer, APresetSetsEveryParameterAndSetWinsOverIt)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 0.3);
    // Looks the preset up by name in the factory list.
    const auto& jet = flyvane::factoryPresets()[static_cast<size_t>(flyvane::findFactoryPreset("Jet Fly-By"))];
    const auto jetValues = flyvane::valuesOf(jet);

    // One of the user's own, made from the same values with the angle moved.
    {
        FlyvaneAudioProcessor source;
        source.loadFactoryPreset(flyvane::findFactoryPreset("Jet Fly-By"));
        // Moves the angle away from the preset's value before the copy is saved as "Mine".
        flyvane::test::setParameter(source, angleID, 300.0f);
        ASSERT_TRUE(flyvane::PresetStore().save("Mine", source.presetState(), true).wasOk());
    }

    auto byHand = optionsFor("in.wav", "hand.wav");
    // Pairs every preset value but the last with parameterIDs in the same order.
    for (size_t i = 0; i + 1 < jetValues.size(); ++i)
        byHand.settings.emplace_back(flyvane::parameterIDs()[i], jetValues[i]);
    // Appended after the preset's own angle, so the later entry decides it.
    byHand.settings.emplace_back(angleID, 300.0);
    ASSERT_TRUE(renderFile(byHand).wasOk());

    auto factory = optionsFor("in.wav", "factory.wav");
    factory.preset = "Jet Fly-By";
    // The preset first, then the override, which should equal the by-hand list.
    factory.settings = { { angleID, 300.0 } };
    ASSERT_TRUE(renderFile(factory).wasOk());

    auto user = optionsFor("in.wav", "user.wav");
    user.preset = "Mine";
    ASSERT_TRUE(renderFile(user).wasOk());

    // Over a state, too: the preset comes after it.
    auto overState = optionsFor("in.wav", "state.wav");
    {
        FlyvaneAudioProcessor saved;
        // Volume and mix values that differ from the preset's, so the output matches only if the
        // preset is applied after the state.
        flyvane::test::setParameters(saved, { { volID, 90.0f }, { mixID, 10.0f } });
        juce::MemoryBlock block;
        saved.getStateInformation(block);
        ASSERT_TRUE(folder.file("state.bin").replaceWithData(block.getData(), block.getSize()));
    }
    overState.state = folder.file("state.bin");
    overState.preset = "Mine";
    ASSERT_TRUE(renderFile(overState).wasOk());

    const auto expected = readAudio(byHand.output).samples;
    // All three renders must equal the by-hand one bit for bit.
    for (const auto* output : { &factory.output, &user.output, &overState.output })
    {
        SCOPED_TRACE(output->getFileName());
        const auto got = readAudio(*output).samples;
        ASSERT_EQ(got.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < got.getNumSamples(); ++i)
                ASSERT_EQ(got.getSample(ch, i), expected.getSample(ch, i)) << ch << ", " << i;
    }
}

TEST_F(Renderer, AnUnreadableUserPresetFailsWithItsReasonAndWritesNothing)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 44100.0 }, 0.1);
    const auto presets = flyvane::PresetStore::defaultFolder();
    ASSERT_TRUE(presets.createDirectory().wasOk());
    // A truncated file in the user preset folder, which renderFile must reject when it loads the
    // preset.
    ASSERT_TRUE(presets.getChildFile("Broken.flyvane").replaceWithText("<PARAMETERS><PARAM id="));

    auto o = optionsFor("in.wav", "out.wav");
    o.preset = "Broken";
    const auto result = renderFile(o);
    // The whole message is fixed, with the preset's name between two quote characters given as
    // UTF-8 bytes.
    EXPECT_EQ(result.getErrorMessage(), "cannot use the preset: " + juce::String::fromUTF8("\xe2\x80\x9c") + "Broken" +
                                            juce::String::fromUTF8("\xe2\x80\x9d") +
                                            " is damaged or not a Flyvane preset.");
    // The failure happens before any output file is created.
    EXPECT_FALSE(o.output.exists());
}

// Each bad input fails with its own reason and leaves the folder as it was.
TEST_F(Renderer, BadInputFailsWithAReasonAndWritesNothing)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 44100.0 }, 0.2);
    writeSine(folder.file("surround.wav"), { "wav", 16, 3, 44100.0 }, 0.2);
    writeSine(folder.file("existing.wav"), { "wav", 16, 1, 44100.0 }, 0.1);
    // Holds audio despite its name; only its existence matters for the refusal of an existing plot
    // without --force.
    writeSine(folder.file("existing.png"), { "wav", 16, 1, 44100.0 }, 0.1);
    folder.file("notes.wav").replaceWithText("these are not samples");
    // Text that cannot be read as a saved state.
    folder.file("garbage.state").replaceWithText("VC2! but not really");
    folder.file("sub").createDirectory();

    struct Case
    {
        const char* label;
        std::function<void(Options&)> change;
        const char* errorPart;
    };
    // Each case changes one option from the working defaults and names a part of the message it
    // expects.
    const std::vector<Case> cases = {
        { "missing input", [this](Options& o) { o.input = folder.file("nothing.wav"); }, "no such INPUT" },
        { "input is a folder", [this](Options& o) { o.input = folder.file("sub"); }, "INPUT is a folder" },
        { "input is not audio", [this](Options& o) { o.input = folder.file("notes.wav"); }, "cannot read INPUT" },
        { "three channels", [this](Options& o) { o.input = folder.file("surround.wav"); }, "3 channels" },
        { "output is the input", [this](Options& o) { o.output = folder.file("in.wav"); }, "OUTPUT is the INPUT" },
        { "output is the input by another path", [this](Options& o) { o.output = folder.file("sub/../in.wav"); },
          "OUTPUT is the INPUT" },
        { "output is the input even with --force",
          [this](Options& o)
          {
              o.output = folder.file("in.wav");
              o.force = true;
          },
          "OUTPUT is the INPUT" },
        { "existing output", [this](Options& o) { o.output = folder.file("existing.wav"); }, "--force" },
        { "output is a folder", [this](Options& o) { o.output = folder.file("sub"); }, "OUTPUT is a folder" },
        { "output folder missing", [this](Options& o) { o.output = folder.file("none/out.wav"); }, "no such folder" },
        { "unknown output format", [this](Options& o) { o.output = folder.file("out.mp3"); }, ".wav, .aif" },
        { "existing plot", [this](Options& o) { o.plot = folder.file("existing.png"); }, "--force" },
        { "plot not png", [this](Options& o) { o.plot = folder.file("plot.jpg"); }, ".png" },
        { "plot is the output",
          [this](Options& o) { o.plot = folder.file("out.png"), o.output = folder.file("out.png"); }, "OUTPUT" },
        { "missing state", [this](Options& o) { o.state = folder.file("none.state"); }, "--state" },
        { "state that is not one", [this](Options& o) { o.state = folder.file("garbage.state"); },
          "not a Flyvane state" },
        { "unknown parameter",
          [](Options& o) {
              o.settings = { { "colour", 1.0 } };
          },
          "unknown parameter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Listed before each render; the cases share one folder, so a leftover from one case would
        // also fail the ones after it.
        const auto before = folder.names();
        const auto existingBefore = folder.file("existing.wav").loadFileAsString();
        auto o = optionsFor("in.wav", "out.wav");
        c.change(o);

        const auto result = renderFile(o);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.errorPart)) << result.getErrorMessage();
        // The error must be a single line.
        EXPECT_FALSE(result.getErrorMessage().containsChar('\n'));
        EXPECT_EQ(folder.names(), before);
        // Not even the refused existing.wav may be touched.
        EXPECT_EQ(folder.file("existing.wav").loadFileAsString(), existingBefore);
    }
}

TEST_F(Renderer, ReportsProgressUpToTheWholeFile)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 48000.0 }, 0.5);
    auto o = optionsFor("in.wav", "out.wav");
    // 0.5 s of input plus 0.5 s of tail gives 48000 samples at 48000 Hz.
    o.tailSeconds = 0.5;
    std::vector<double> reports;
    RenderHooks hooks;
    hooks.progress = [&reports](double f) { reports.push_back(f); };
    ASSERT_TRUE(renderFile(o, hooks).wasOk());

    // 48000 divided by 512 and rounded up gives 94 reports, one for each 512 samples including a
    // short last one.
    ASSERT_EQ(reports.size(), static_cast<size_t>((48000 + 511) / 512));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // The last report is exactly 1.0.
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_EQ(readAudio(o.output).samples.getNumSamples(), 48000);
}
} // namespace

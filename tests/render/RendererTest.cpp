#include "Renderer.h"
#include "AmbisonicDirection.h"
#include "FactoryPresets.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "PresetStore.h"
#include "PresetValues.h"
#include "RenderOptions.h"
#include "RenderTestFiles.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using flyvane::render::Options;
using flyvane::render::renderFile;
using flyvane::render::RenderHooks;
using flyvane::test::FillingStream;
using flyvane::test::readAudio;
using flyvane::test::ScratchFolder;
using flyvane::test::SignalFormat;
using flyvane::test::writeSine;

// The same samples straight through the processor, block by block.
juce::AudioBuffer<float> processDirectly(const juce::AudioBuffer<float>& input, double sampleRate, const Options& o,
                                         int tailSamples)
{
    FlyvaneAudioProcessor processor;
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = set;
    layout.outputBuses.getReference(0) = set;
    EXPECT_TRUE(processor.setBusesLayout(layout));

    for (const auto& [id, value] : o.settings)
        flyvane::test::setParameter(processor, id, static_cast<float>(value));

    // What a DAW's transport reports while it plays: the test's own, so a render that departs
    // from a playing host shows up as a difference.
    flyvane::test::TestPlayHead transport;
    transport.bpm = o.tempo;
    processor.setPlayHead(&transport);
    processor.prepareToPlay(sampleRate, o.blockSize);

    juce::AudioBuffer<float> all(input.getNumChannels(), input.getNumSamples() + tailSamples);
    all.clear();

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        all.copyFrom(ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    for (int start = 0; start < all.getNumSamples(); start += o.blockSize)
    {
        const auto n = juce::jmin(o.blockSize, all.getNumSamples() - start);
        juce::AudioBuffer<float> block(all.getArrayOfWritePointers(), all.getNumChannels(), start, n);
        processor.processBlock(block, midi);
    }

    processor.setPlayHead(nullptr);
    return all;
}

class Renderer : public ::testing::Test
{
protected:
    Options optionsFor(const juce::String& inputName, const juce::String& outputName) const
    {
        Options o;
        o.input = folder.file(inputName);
        o.output = folder.file(outputName);
        return o;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder folder;
};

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
        o.tailSeconds = 0.1;
        o.settings = { { "angle", 200.0 }, { "speedSync", 0.0 }, { "speedFree", 300.0 },
                       { "vol", 20.0 },    { "mix", 80.0 },      { "input", 3.0 } };
        writeSine(o.input, c.in, 0.7);

        const auto result = renderFile(o);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

        const auto input = readAudio(o.input);
        const auto output = readAudio(o.output);
        ASSERT_TRUE(output.valid);
        EXPECT_EQ(output.sampleRate, c.in.sampleRate);
        EXPECT_EQ(output.bits, c.in.bits);
        ASSERT_EQ(output.samples.getNumChannels(), c.in.channels);

        const auto tail = static_cast<int>(std::lround(0.1 * c.in.sampleRate));
        const auto expected = processDirectly(input.samples, input.sampleRate, o, tail);
        ASSERT_EQ(output.samples.getNumSamples(), expected.getNumSamples());

        // Integer formats round each sample to the nearest step; 32-bit WAV is float and exact.
        const auto tolerance = c.in.bits == 32 ? 0.0f : 1.0f / static_cast<float>(1 << (c.in.bits - 1));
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
    clamped.settings = { { "angle", 400.0 }, { "output", -30.0 } };
    juce::StringArray warnings;
    RenderHooks hooks;
    hooks.warning = [&warnings](const juce::String& w) { warnings.add(w); };
    ASSERT_TRUE(renderFile(clamped, hooks).wasOk());

    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith("angle=400")) << warnings[0];
    EXPECT_TRUE(warnings[0].contains("360")) << warnings[0];
    EXPECT_TRUE(warnings[1].startsWith("output=-30")) << warnings[1];

    auto edge = optionsFor("in.wav", "edge.wav");
    edge.settings = { { "angle", 360.0 }, { "output", -12.0 } };
    ASSERT_TRUE(renderFile(edge).wasOk());

    const auto a = readAudio(clamped.output).samples;
    const auto b = readAudio(edge.output).samples;
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i));
}

TEST_F(Renderer, LoadsASavedStateAndLetsSetOverrideIt)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 0.3);

    {
        FlyvaneAudioProcessor saved;
        flyvane::test::setParameters(saved, { { "angle", 250.0f }, { "speedSync", 0.0f }, { "speedFree", 400.0f } });
        juce::MemoryBlock block;
        saved.getStateInformation(block);
        ASSERT_TRUE(folder.file("state.bin").replaceWithData(block.getData(), block.getSize()));
    }

    auto fromState = optionsFor("in.wav", "state.wav");
    fromState.state = folder.file("state.bin");
    fromState.settings = { { "speedFree", 900.0 } };
    ASSERT_TRUE(renderFile(fromState).wasOk());

    auto fromSettings = optionsFor("in.wav", "set.wav");
    fromSettings.settings = { { "angle", 250.0 }, { "speedSync", 0.0 }, { "speedFree", 900.0 } };
    ASSERT_TRUE(renderFile(fromSettings).wasOk());

    auto defaults = optionsFor("in.wav", "defaults.wav");
    ASSERT_TRUE(renderFile(defaults).wasOk());

    const auto a = readAudio(fromState.output).samples;
    const auto b = readAudio(fromSettings.output).samples;
    const auto d = readAudio(defaults.output).samples;
    auto differsFromDefaults = false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i));
            differsFromDefaults = differsFromDefaults || a.getSample(ch, i) != d.getSample(ch, i);
        }

    EXPECT_TRUE(differsFromDefaults);
}

// A preset sets every parameter, and --set still wins over it: the same as giving its values by hand.
TEST_F(Renderer, APresetSetsEveryParameterAndSetWinsOverIt)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 0.3);
    const auto& jet = flyvane::factoryPresets()[static_cast<size_t>(flyvane::findFactoryPreset("Jet Fly-By"))];
    const auto jetValues = flyvane::valuesOf(jet);

    // One of the user's own, made from the same values with the angle moved.
    {
        FlyvaneAudioProcessor source;
        source.loadFactoryPreset(flyvane::findFactoryPreset("Jet Fly-By"));
        flyvane::test::setParameter(source, angleID, 300.0f);
        ASSERT_TRUE(flyvane::PresetStore().save("Mine", source.presetState(), true).wasOk());
    }

    auto byHand = optionsFor("in.wav", "hand.wav");
    for (size_t i = 0; i + 1 < jetValues.size(); ++i)
        byHand.settings.emplace_back(flyvane::parameterIDs()[i], jetValues[i]);
    byHand.settings.emplace_back(angleID, 300.0);
    ASSERT_TRUE(renderFile(byHand).wasOk());

    auto factory = optionsFor("in.wav", "factory.wav");
    factory.preset = "Jet Fly-By";
    factory.settings = { { angleID, 300.0 } };
    ASSERT_TRUE(renderFile(factory).wasOk());

    auto user = optionsFor("in.wav", "user.wav");
    user.preset = "Mine";
    ASSERT_TRUE(renderFile(user).wasOk());

    // Over a state, too: the preset comes after it.
    auto overState = optionsFor("in.wav", "state.wav");
    {
        FlyvaneAudioProcessor saved;
        flyvane::test::setParameters(saved, { { volID, 90.0f }, { mixID, 10.0f } });
        juce::MemoryBlock block;
        saved.getStateInformation(block);
        ASSERT_TRUE(folder.file("state.bin").replaceWithData(block.getData(), block.getSize()));
    }
    overState.state = folder.file("state.bin");
    overState.preset = "Mine";
    ASSERT_TRUE(renderFile(overState).wasOk());

    const auto expected = readAudio(byHand.output).samples;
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
    ASSERT_TRUE(presets.getChildFile("Broken.flyvane").replaceWithText("<PARAMETERS><PARAM id="));

    auto o = optionsFor("in.wav", "out.wav");
    o.preset = "Broken";
    const auto result = renderFile(o);
    EXPECT_EQ(result.getErrorMessage(), "cannot use the preset: " + juce::String::fromUTF8("\xe2\x80\x9c") + "Broken" +
                                            juce::String::fromUTF8("\xe2\x80\x9d") +
                                            " is damaged or not a Flyvane preset.");
    EXPECT_FALSE(o.output.exists());
}

// Each bad input fails with its own reason and leaves the folder as it was.
TEST_F(Renderer, BadInputFailsWithAReasonAndWritesNothing)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 44100.0 }, 0.2);
    writeSine(folder.file("surround.wav"), { "wav", 16, 3, 44100.0 }, 0.2);
    writeSine(folder.file("existing.wav"), { "wav", 16, 1, 44100.0 }, 0.1);
    writeSine(folder.file("existing.png"), { "wav", 16, 1, 44100.0 }, 0.1);
    folder.file("notes.wav").replaceWithText("these are not samples");
    folder.file("garbage.state").replaceWithText("VC2! but not really");
    folder.file("sub").createDirectory();

    struct Case
    {
        const char* label;
        std::function<void(Options&)> change;
        const char* errorPart;
    };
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
        const auto before = folder.names();
        const auto existingBefore = folder.file("existing.wav").loadFileAsString();
        auto o = optionsFor("in.wav", "out.wav");
        c.change(o);

        const auto result = renderFile(o);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.errorPart)) << result.getErrorMessage();
        EXPECT_FALSE(result.getErrorMessage().containsChar('\n'));
        EXPECT_EQ(folder.names(), before);
        EXPECT_EQ(folder.file("existing.wav").loadFileAsString(), existingBefore);
    }
}

TEST_F(Renderer, AFullDiskLeavesNoOutputAndKeepsTheOldOne)
{
    writeSine(folder.file("in.wav"), { "wav", 24, 2, 48000.0 }, 1.0);

    struct Case
    {
        const char* output;
        size_t budget; // bytes before the disk is full; SIZE_MAX: the real /dev/full
        bool withPlot;
    };
    const Case cases[] = {
        { "out.wav", 0, false },      { "out.wav", 40, false },       { "out.wav", 100000, false },
        { "out.aiff", 30, false },    { "out.aiff", 200000, false },  { "out.flac", 0, false },
        { "out.flac", 20000, false }, { "out.wav", SIZE_MAX, false }, { "out.flac", SIZE_MAX, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.output) + " after " + juce::String(static_cast<juce::int64>(c.budget)) + " bytes");
        const auto target = folder.file(c.output);
        target.replaceWithText("the previous render, to be kept");
        const auto before = folder.names();

        auto o = optionsFor("in.wav", c.output);
        o.force = true;
        RenderHooks hooks;
        hooks.openOutput = [&c](const juce::File& temp) -> std::unique_ptr<juce::OutputStream>
        {
            if (c.budget == SIZE_MAX)
                return std::make_unique<juce::FileOutputStream>(juce::File("/dev/full"));

            return std::make_unique<FillingStream>(std::make_unique<juce::FileOutputStream>(temp), c.budget);
        };

        const auto result = renderFile(o, hooks);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("disk full") ||
                    result.getErrorMessage().contains("cannot create"))
            << result.getErrorMessage();
        EXPECT_EQ(target.loadFileAsString(), "the previous render, to be kept");
        EXPECT_EQ(folder.names(), before);
    }
}

TEST_F(Renderer, AFullDiskWhileWritingThePlotLeavesNoPlot)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 48000.0 }, 0.3);
    auto o = optionsFor("in.wav", "out.wav");
    o.plot = folder.file("out.png");
    RenderHooks hooks;
    hooks.openOutput = [](const juce::File& temp) -> std::unique_ptr<juce::OutputStream>
    {
        if (temp.hasFileExtension("png"))
            return std::make_unique<FillingStream>(std::make_unique<juce::FileOutputStream>(temp), 1000);

        return std::make_unique<juce::FileOutputStream>(temp);
    };

    const auto result = renderFile(o, hooks);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("plot")) << result.getErrorMessage();
    EXPECT_FALSE(o.plot.exists());
    EXPECT_EQ(folder.names(), (juce::StringArray { "in.wav", "out.wav" }));
}

TEST_F(Renderer, PlotIsAPngOfTheFixedSizeShowingBothChannels)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE(channels);
        writeSine(folder.file("in.wav"), { "wav", 16, channels, 44100.0 }, 2.0);
        auto o = optionsFor("in.wav", "out.wav");
        o.force = true;
        o.plot = folder.file("levels.png");
        o.settings = { { "speedSync", 0.0 }, { "speedFree", 500.0 } };
        ASSERT_TRUE(renderFile(o).wasOk());

        juce::MemoryBlock bytes;
        ASSERT_TRUE(o.plot.loadFileAsData(bytes));
        const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        ASSERT_GE(bytes.getSize(), sizeof(signature));
        EXPECT_EQ(std::memcmp(bytes.getData(), signature, sizeof(signature)), 0);

        juce::PNGImageFormat png;
        juce::MemoryInputStream in(bytes, false);
        ASSERT_TRUE(png.canUnderstand(in));
        in.setPosition(0);
        const auto image = png.decodeImage(in);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), 1200);
        EXPECT_EQ(image.getHeight(), 400);

        // The left curve is cyan, the right one orange; a mono file has only the first.
        auto cyan = 0, orange = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                cyan += p.getRed() < 40 && p.getGreen() > 180 && p.getBlue() > 220;
                orange += p.getRed() > 220 && p.getGreen() > 110 && p.getGreen() < 160 && p.getBlue() < 90;
            }

        EXPECT_GT(cyan, 1000);
        EXPECT_EQ(orange > 1000, channels == 2) << orange;
        o.plot.deleteFile();
    }
}

TEST_F(Renderer, ReportsProgressUpToTheWholeFile)
{
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 48000.0 }, 0.5);
    auto o = optionsFor("in.wav", "out.wav");
    o.tailSeconds = 0.5;
    std::vector<double> reports;
    RenderHooks hooks;
    hooks.progress = [&reports](double f) { reports.push_back(f); };
    ASSERT_TRUE(renderFile(o, hooks).wasOk());

    ASSERT_EQ(reports.size(), static_cast<size_t>((48000 + 511) / 512));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_EQ(readAudio(o.output).samples.getNumSamples(), 48000);
}
} // namespace

namespace
{
// A standard MIDI file at 60 BPM for its first beat and 120 BPM after it, with note-ons at the
// given beats.
void writeMidiFile(const juce::File& file, const std::vector<double>& noteBeats)
{
    constexpr int ticksPerBeat = 480;
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 0.0);
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), ticksPerBeat);

    for (const auto beat : noteBeats)
    {
        track.addEvent(juce::MidiMessage::noteOn(3, 40, 0.7f), beat * ticksPerBeat);
        track.addEvent(juce::MidiMessage::noteOff(3, 40), beat * ticksPerBeat + 10.0);
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerBeat);
    midi.addTrack(track);
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(midi.writeTo(out));
}

// The frames at which a rendered pass starts: silence that follows sound, or the first frame.
std::vector<int> silentStarts(const juce::AudioBuffer<float>& samples)
{
    std::vector<int> starts;
    const auto* left = samples.getReadPointer(0);

    for (int i = 0; i < samples.getNumSamples(); ++i)
        if (left[i] == 0.0f && (i == 0 || left[i - 1] != 0.0f))
            starts.push_back(i);

    return starts;
}
} // namespace

// A steady input through 1/8 passes at 120 BPM (0.25 s, 12,000 frames at 48 kHz): each cue starts
// one pass, whose first frame is silent, and the wet signal is silent outside the passes.
TEST_F(Renderer, CuesFromTheCommandLineAndAMidiFileEachStartOnePass)
{
    const SignalFormat format { "wav", 32, 2, 48000.0 };
    writeSine(folder.file("in.wav"), format, 3.0);
    writeMidiFile(folder.file("hits.mid"), { 1.0, 4.0 }); // 1 s, then 1 s + 3 beats at 120 = 2.5 s
    writeMidiFile(folder.file("empty.mid"), {});
    folder.file("text.mid").replaceWithText("not a MIDI file");

    struct Case
    {
        const char* label;
        std::vector<double> cues;
        const char* midi;
        std::vector<int> passStarts;
    };
    const Case cases[] = {
        { "one fly-by at 1.5 s", { 1.5 }, nullptr, { 72000 } },
        { "fly-bys from a MIDI file's own tempo map", {}, "hits.mid", { 48000, 120000 } },
        { "both together", { 0.5 }, "hits.mid", { 24000, 48000, 120000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto o = optionsFor("in.wav", "out.wav");
        o.force = true;
        o.settings = { { "pitch", 0.0 }, { "verb", 0.0 } };
        o.cueSeconds = c.cues;
        o.midi = c.midi != nullptr ? folder.file(c.midi) : juce::File();
        const auto result = renderFile(o);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

        const auto out = readAudio(o.output).samples;
        EXPECT_EQ(out.getSample(0, 100), 0.0f) << "nothing moves before the first cue";

        // Each pass sounds from its second frame for one pass length, and only then.
        for (const auto start : c.passStarts)
        {
            EXPECT_EQ(out.getSample(0, start), 0.0f) << start;
            EXPECT_NE(out.getSample(0, start + 1), 0.0f) << start;
            EXPECT_NE(out.getSample(0, start + 11999), 0.0f) << start;
            EXPECT_EQ(out.getSample(0, start - 1), 0.0f) << "silent before " << start;
        }
    }

    auto empty = optionsFor("in.wav", "empty.wav");
    empty.midi = folder.file("empty.mid");
    ASSERT_TRUE(renderFile(empty).wasOk()) << "a file without notes is a render without passes";
    EXPECT_EQ(silentStarts(readAudio(empty.output).samples), std::vector<int> { 0 });

    auto text = optionsFor("in.wav", "text.wav");
    text.midi = folder.file("text.mid");
    const auto refused = renderFile(text);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.getErrorMessage().contains("not a standard MIDI file")) << refused.getErrorMessage();
    EXPECT_FALSE(text.output.exists());
}

// Passes on the bar grid from a song position: from beat 1.5, quarter-note passes at 120 BPM start
// at beat 2 (12,000 frames in) and every 24,000 frames after.
TEST_F(Renderer, APositionPutsBarsPassesOnTheSongsGrid)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 1.5);
    auto o = optionsFor("in.wav", "out.wav");
    o.positionBeats = 1.5;
    o.settings = { { "start", 1.0 }, { "speedBpm", 13.0 }, { "pitch", 0.0 }, { "verb", 0.0 } };
    ASSERT_TRUE(renderFile(o).wasOk());

    const auto out = readAudio(o.output).samples;
    EXPECT_NE(out.getSample(0, 100), 0.0f) << "the song starts mid-pass";
    EXPECT_EQ(out.getSample(0, 12000), 0.0f);
    EXPECT_EQ(out.getSample(0, 36000), 0.0f);
    EXPECT_NE(out.getSample(0, 24000), 0.0f);
}

// Passes of one bar in 3/4 from beat 1.5: the bar lines fall at beats 3 and 6, 36,000 and 108,000
// frames in; in 4/4 at beat 4, 60,000 frames in.
TEST_F(Renderer, AMeterPutsBarsPassesOnItsBarLines)
{
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 2.5);

    for (const auto& [numerator, starts] :
         { std::pair { 3, std::vector<int> { 36000, 108000 } }, std::pair { 4, std::vector<int> { 60000 } } })
    {
        SCOPED_TRACE(numerator);
        auto o = optionsFor("in.wav", "out.wav");
        o.force = true;
        o.positionBeats = 1.5;
        o.meterNumerator = numerator;
        o.settings = { { "start", 1.0 }, { "speedBpm", 18.0 }, { "pitch", 0.0 }, { "verb", 0.0 } };
        ASSERT_TRUE(renderFile(o).wasOk());

        const auto out = readAudio(o.output).samples;

        for (const auto start : starts)
        {
            EXPECT_EQ(out.getSample(0, start), 0.0f) << start;
            EXPECT_NE(out.getSample(0, start + 1), 0.0f) << start;
        }
    }
}

// Cues from audio: hits in a sidechain file start the passes where they are, while the input, a
// steady tone, cues nothing.
TEST_F(Renderer, HitsInASidechainFileCuePassesWithTriggerAtAudio)
{
    const SignalFormat format { "wav", 32, 1, 48000.0 };
    writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 2.0);
    juce::AudioBuffer<float> hits(1, 96000);
    hits.clear();

    for (const auto at : { 30000, 70000 })
        for (int i = 0; i < 2000; ++i)
            hits.setSample(0, at + i, 0.8f * std::exp(-i / 200.0f) * std::sin(0.3f * i + 1.0f));

    flyvane::test::writeAudio(folder.file("hits.wav"), format, hits);

    auto o = optionsFor("in.wav", "out.wav");
    o.settings = { { "start", 2.0 },       { "trigger", 1.0 }, { "speedSync", 0.0 },
                   { "speedFree", 250.0 }, { "pitch", 0.0 },   { "verb", 0.0 } };
    o.sidechain = folder.file("hits.wav");
    ASSERT_TRUE(renderFile(o).wasOk());
    const auto out = readAudio(o.output).samples;

    for (const auto at : { 30000, 70000 })
    {
        EXPECT_EQ(out.getSample(0, at), 0.0f) << at;
        EXPECT_EQ(out.getSample(0, at - 1), 0.0f) << "silent before " << at;
        EXPECT_NE(out.getSample(0, at + 100), 0.0f) << at;
    }

    EXPECT_EQ(out.getSample(0, 20000), 0.0f) << "the tone itself cues nothing";

    auto missing = optionsFor("in.wav", "other.wav");
    missing.sidechain = folder.file("none.wav");
    const auto refused = renderFile(missing);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.getErrorMessage().contains("--sidechain")) << refused.getErrorMessage();
    EXPECT_FALSE(missing.output.exists());
}

// A source held at known directions, encoded with AmbiX's first-order gains written out here
// (W 1, Y sin az cos el, Z sin el, X cos az cos el): the direction track reads each back; silence
// gives none.
TEST(AmbisonicDirection, ReadsBackTheDirectionOfAnEncodedSource)
{
    struct Case
    {
        const char* label;
        float azimuth, elevation;
    };
    const Case cases[] = {
        { "front", 0, 0 },      { "left", 90, 0 }, { "up", 0, 90 }, { "right", -90, 0 }, { "behind, above", 150, 30 },
        { "oblique", -45, -20 }
    };
    constexpr int columns = static_cast<int>(std::size(cases)) + 1;
    constexpr int perColumn = 480;
    flyvane::render::AmbisonicDirection direction(columns * perColumn, columns);
    juce::Random random(3);
    juce::AudioBuffer<float> block(4, perColumn);
    const auto radians = juce::MathConstants<float>::pi / 180.0f;

    for (int column = 0; column < columns; ++column)
    {
        block.clear();

        for (int i = 0; i < perColumn; ++i)
        {
            const auto s = 0.3f * (random.nextFloat() * 2.0f - 1.0f);

            if (column < static_cast<int>(std::size(cases)))
            {
                const auto az = cases[column].azimuth * radians, el = cases[column].elevation * radians;
                block.setSample(0, i, s);
                block.setSample(1, i, s * std::sin(az) * std::cos(el));
                block.setSample(2, i, s * std::sin(el));
                block.setSample(3, i, s * std::cos(az) * std::cos(el));
            }
        }

        direction.add(block, column * perColumn);
    }

    for (int column = 0; column < static_cast<int>(std::size(cases)); ++column)
    {
        SCOPED_TRACE(cases[column].label);
        const auto heard = direction.at(column);
        ASSERT_TRUE(heard.has_value());
        EXPECT_NEAR(heard->elevation, cases[column].elevation, 0.1f);

        if (cases[column].elevation < 90.0f)
        {
            EXPECT_NEAR(heard->azimuth, cases[column].azimuth, 0.1f);
        }
    }

    EXPECT_FALSE(direction.at(columns - 1).has_value()) << "silence";
    EXPECT_FALSE(direction.at(columns).has_value()) << "past the end";
}

// A stereo file rendered to a speaker layout or Ambisonics, and a mono one to stereo: the file has
// the layout's channels,
// speakers with their WAV channel mask, the samples are what the processor gives in that layout,
// and the plot shows a curve for each channel.
TEST_F(Renderer, ALayoutRendersEveryChannelOfIt)
{
    writeSine(folder.file("in.wav"), { "wav", 24, 2, 48000.0 }, 1.0);
    const std::pair<const char*, juce::AudioChannelSet> layouts[] = {
        { "7.1.4", juce::AudioChannelSet::create7point1point4() },
        { "ambix3", juce::AudioChannelSet::ambisonic(3) },
    };

    for (const auto& [name, set] : layouts)
    {
        SCOPED_TRACE(name);
        auto o = optionsFor("in.wav", juce::String(name) + ".wav");
        o.layout = name;
        o.plot = folder.file(juce::String(name) + ".png");
        ASSERT_TRUE(renderFile(o).wasOk());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(o.output));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(static_cast<int>(reader->numChannels), set.size());

        // Speakers carry a channel mask, the rear pair as WAV's back pair; Ambisonics, which WAV has
        // no mask for, plain channels.
        const auto inFile = reader->getChannelLayout();
        EXPECT_EQ(inFile.isDiscreteLayout(), set.getAmbisonicOrder() > 0) << inFile.getDescription();

        if (!inFile.isDiscreteLayout())
        {
            EXPECT_EQ(inFile.getChannelIndexForType(juce::AudioChannelSet::topRearRight), 11);
        }

        juce::AudioBuffer<float> heard(set.size(), static_cast<int>(reader->lengthInSamples));
        ASSERT_TRUE(reader->read(&heard, 0, heard.getNumSamples(), 0, true, true));
        auto audible = 0;

        for (int c = 0; c < set.size(); ++c)
            audible += heard.getMagnitude(c, 0, heard.getNumSamples()) > 1.0e-4f ? 1 : 0;

        // Every channel but the LFE carries the pass or its reverb.
        EXPECT_EQ(audible, set.size() - (set.getAmbisonicOrder() < 0 ? 1 : 0));

        // Speakers get a curve per channel; Ambisonics W's curve and the direction heard, whose
        // elevation dots are a paler green than any curve.
        const auto image = juce::ImageFileFormat::loadFrom(o.plot);
        ASSERT_TRUE(image.isValid());
        auto green = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                green += p.getGreen() > 240 && p.getRed() > 185 && p.getRed() < 215 && p.getBlue() > 185 &&
                         p.getBlue() < 215;
            }

        EXPECT_EQ(green > 500, set.getAmbisonicOrder() > 0) << green;
    }

    // A mono file on a stereo track: both channels, here heard through the two ears.
    writeSine(folder.file("mono.wav"), { "wav", 24, 1, 48000.0 }, 1.0);
    auto o = optionsFor("mono.wav", "binaural.wav");
    o.layout = "stereo";
    o.settings = { { "space", 1.0 } };
    ASSERT_TRUE(renderFile(o).wasOk());
    const auto loaded = readAudio(o.output);
    ASSERT_TRUE(loaded.valid);
    const auto& ears = loaded.samples;
    ASSERT_EQ(ears.getNumChannels(), 2);
    auto differ = 0;

    for (int i = 0; i < ears.getNumSamples(); ++i)
        differ += std::abs(ears.getSample(0, i) - ears.getSample(1, i)) > 1.0e-3f ? 1 : 0;

    EXPECT_GT(ears.getMagnitude(0, 0, ears.getNumSamples()), 0.01f);
    EXPECT_GT(ears.getMagnitude(1, 0, ears.getNumSamples()), 0.01f);
    EXPECT_GT(differ, ears.getNumSamples() / 10);

    const auto refused = flyvane::render::parseCommandLine({ "in.wav", "out.wav", "--layout", "9.1" }, folder.get());
    EXPECT_FALSE(refused.options.has_value());
    EXPECT_TRUE(refused.error.contains("--layout")) << refused.error;
}

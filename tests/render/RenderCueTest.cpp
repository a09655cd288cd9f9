#include "RenderOptions.h"
#include "Renderer.h"
#include "RendererFixture.h"

#include <gtest/gtest.h>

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
} // namespace

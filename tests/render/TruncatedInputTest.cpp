// WAV files whose data chunk claims more frames than the file holds: cut short by a full disk or an
// interrupted copy, or written as a stream with the size left at 0xFFFFFFFF. The renderer reads
// what is there and says so, or refuses when nothing is.

#include "RenderProcess.h"
#include "RenderTestFiles.h"
#include "Renderer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using flyvane::render::Options;
using flyvane::render::renderFile;
using flyvane::render::RenderHooks;
using flyvane::test::FillingStream;
using flyvane::test::readAudio;
using flyvane::test::ScratchFolder;

// Together with channels and the 16-bit samples this fixes the figures in the expected messages:
// three seconds are 132300 frames.
constexpr double sampleRate = 44100.0;
constexpr int channels = 2;
// A frame count is a byte count divided by 4, two channels of two bytes each.
constexpr int bytesPerFrame = channels * 2; // 16-bit
// A data size field of this value reads as 0xffffffff / 4 = 1073741823 frames, the count the
// streamed cases expect in their messages; wavBytes then writes it as the RIFF size as well.
constexpr juce::uint32 streamed = 0xffffffff;

// A canonical 16-bit stereo WAV (44-byte header, then the frames) with its data chunk's size field
// set to claimedBytes, cut after keptBytes of the frames.
juce::MemoryBlock wavBytes(int frames, juce::uint32 claimedBytes, size_t keptBytes)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The RIFF size covers the 36 header bytes after it plus the data, e.g. 36 + 529200 = 529236
    // for the good file; a streamed file keeps 0xffffffff here instead of the wrapped sum 36 +
    // 0xffffffff.
    out.writeInt(static_cast<int>(claimedBytes == streamed ? streamed : 36 + claimedBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort(channels);
    out.writeInt(static_cast<int>(sampleRate));
    // Byte rate and block align follow from the format: 44100 × 4 = 176400 bytes a second, 4 bytes
    // a frame.
    out.writeInt(static_cast<int>(sampleRate) * bytesPerFrame);
    out.writeShort(bytesPerFrame);
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(static_cast<int>(claimedBytes));
    // The header is 44 bytes: the RIFF id, size and WAVE (12), the fmt chunk (24) and the data
    // chunk's id and size (8).
    const auto header = out.getDataSize();

    // Every frame is generated even when fewer are kept, so the kept frames equal the opening
    // frames of the good file: 220 Hz on the left and 330 Hz on the right, at 12000 of 32767.
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.writeShort(static_cast<short>(std::lround(
                12000.0 * std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * i / sampleRate))));

    // Only the header and the first keptBytes of the frames are copied, so keptBytes may not
    // exceed frames × 4; a keptBytes that is not a multiple of 4 leaves a partial frame at the
    // end.
    juce::MemoryBlock bytes(out.getData(), header + keptBytes);
    return bytes;
}

class TruncatedInput : public ::testing::Test
{
protected:
    // Three seconds, 132300 frames; wholeData is their 529200 bytes.
    static constexpr int frames = 3 * static_cast<int>(sampleRate);
    static constexpr auto wholeData = static_cast<juce::uint32>(frames * bytesPerFrame);

    // A nonzero fileBytes cuts the file there instead: 36 ends it just after the fmt chunk, before
    // the data chunk's header.
    juce::File write(const juce::String& name, juce::uint32 claimedBytes, size_t keptBytes, size_t fileBytes = 0) const
    {
        const auto file = folder.file(name);
        const auto bytes = wavBytes(frames, claimedBytes, keptBytes);
        file.replaceWithData(bytes.getData(), fileBytes > 0 ? fileBytes : bytes.getSize());
        return file;
    }

    // Renders with no tail. A runaway render of the claimed length fails fast on a "disk" that
    // holds twice the good file's output, rather than writing gigabytes.
    juce::Result render(const Options& o, juce::StringArray& warnings) const
    {
        RenderHooks hooks;
        // Each warning is added to the caller's array, so a case can check that exactly one was
        // given.
        hooks.warning = [&warnings](const juce::String& message) { warnings.add(message); };
        // The output limit passed is 2 × (529200 + 1000) = 1060400 bytes, whatever length the
        // case's header claims.
        hooks.openOutput = [](const juce::File& temp) -> std::unique_ptr<juce::OutputStream> {
            return std::make_unique<FillingStream>(std::make_unique<juce::FileOutputStream>(temp),
                                                   2 * (wholeData + 1000));
        };
        return renderFile(o, hooks);
    }

    Options optionsFor(const juce::File& input, const juce::String& outputName) const
    {
        Options o;
        o.input = input;
        o.output = folder.file(outputName);
        return o;
    }

    // Declared before the folder, so JUCE is initialised before the folder is made and shut down
    // after the folder is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder folder;
};

TEST_F(TruncatedInput, RendersTheFramesTheFileHoldsAndSaysSoOrRefusesWhenItHoldsNone)
{
    // 66150 frames, 264600 bytes: the cut cases keep this much.
    constexpr int half = frames / 2;
    // The good file is both the source of the reference samples and the main input of the
    // sidechain cases.
    const auto good = write("good.wav", wholeData, wholeData);

    struct Case
    {
        const char* label;
        juce::uint32 claimedBytes;
        size_t keptBytes;
        bool isSidechain;
        std::optional<int> framesRendered; // none: refused
        const char* message;               // the warning or the error; empty: none
        size_t fileBytes = 0;              // when set, the file ends here, inside the header
    };
    // In "cut inside a frame" the 3 extra bytes make no whole frame, so 66150 frames are expected
    // as in "cut in the middle"; sidechain cases render all 132300 frames because the output
    // length follows the good main input.
    const Case cases[] = {
        { "a good file", wholeData, wholeData, false, frames, "" },
        { "cut in the middle", wholeData, half * bytesPerFrame, false, half,
          "INPUT holds 66150 of the 132300 frames its header claims" },
        { "streamed, with three seconds", streamed, wholeData, false, frames,
          "INPUT holds 132300 of the 1073741823 frames its header claims" },
        { "a header only", wholeData, 0, false, std::nullopt, "INPUT holds none of the 132300 frames" },
        { "a streamed header only", streamed, 0, false, std::nullopt, "INPUT holds none of the 1073741823 frames" },
        { "cut before its data chunk", wholeData, 0, false, std::nullopt, "INPUT has no audio data", 36 },
        { "cut inside a frame", wholeData, half * bytesPerFrame + 3, false, half,
          "INPUT holds 66150 of the 132300 frames its header claims" },
        { "a sidechain cut in the middle", wholeData, half * bytesPerFrame, true, frames,
          "the sidechain holds 66150 of the 132300 frames its header claims" },
        { "a streamed sidechain", streamed, half * bytesPerFrame, true, frames,
          "the sidechain holds 66150 of the 1073741823 frames its header claims" },
        { "a sidechain header only", wholeData, 0, true, std::nullopt,
          "the sidechain holds none of the 132300 frames" },
    };

    juce::StringArray goodWarnings;
    const auto reference = optionsFor(good, "reference.wav");
    // Rendered first: its samples are what every kept frame of a cut main input must reproduce.
    ASSERT_TRUE(render(reference, goodWarnings).wasOk());
    const auto expected = readAudio(reference.output).samples;
    ASSERT_EQ(expected.getNumSamples(), frames);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Every case overwrites the same case.wav, so each render reads only that case's bytes.
        const auto file = write("case.wav", c.claimedBytes, c.keptBytes, c.fileBytes);
        auto o = optionsFor(c.isSidechain ? good : file, "out.wav");
        o.force = true;

        if (c.isSidechain)
            o.sidechain = file;

        // Removed so that a refused case cannot pass on an output left by an earlier case.
        o.output.deleteFile();
        juce::StringArray warnings;
        const auto result = render(o, warnings);

        // A refusal must give the expected error text, no warning, and leave no output file.
        if (!c.framesRendered)
        {
            EXPECT_TRUE(result.failed());
            EXPECT_TRUE(result.getErrorMessage().contains(c.message)) << result.getErrorMessage();
            EXPECT_EQ(warnings, juce::StringArray());
            EXPECT_FALSE(o.output.exists());
            continue;
        }

        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        const auto out = readAudio(o.output).samples;
        EXPECT_EQ(out.getNumSamples(), *c.framesRendered);

        // The warning need only start with the expected text, but it must be the only one.
        if (juce::String(c.message).isEmpty())
            EXPECT_EQ(warnings, juce::StringArray());
        else
            EXPECT_TRUE(warnings.size() == 1 && warnings[0].startsWith(c.message)) << warnings.joinIntoString("\n");

        // What the file holds is rendered as the whole file renders it.
        if (c.isSidechain)
            continue;

        // Counts samples that differ from the reference over the frames rendered; the jmin bound
        // keeps a short output, already reported above, from being read past its end.
        auto differences = 0;

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < juce::jmin(out.getNumSamples(), *c.framesRendered); ++i)
                differences += out.getSample(ch, i) != expected.getSample(ch, i) ? 1 : 0;

        EXPECT_EQ(differences, 0);
    }
}

// Runs the built program as a separate process on an input that keeps 1000 of 132300 frames, 4000
// bytes of data.
TEST_F(TruncatedInput, TheProgramWarnsOnStderrInOneLine)
{
    const auto input = write("cut.wav", wholeData, 1000 * bytesPerFrame);
    const auto run = flyvane::test::runRenderer({ input.getFullPathName(), folder.file("out.wav").getFullPathName() });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.startsWith("flyvane-render: warning: INPUT holds 1000 of the 132300 frames")) << run.output;
    // Once trailing whitespace is trimmed no newline may remain, so the warning takes exactly one
    // line.
    EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << run.output;
    EXPECT_EQ(readAudio(folder.file("out.wav")).samples.getNumSamples(), 1000);
}
} // namespace

/*
 * Tests that renderFile fails cleanly when writing runs out of room. Each test routes the output
 * through RenderHooks::openOutput and swaps in a FillingStream or a stream to /dev/full. It then
 * checks the error message, that the previous output and the folder listing are unchanged, and
 * that no plot is left behind. A third test decodes a successful plot and counts curve pixels by
 * colour to check its size and how many channels it shows.
 */
#include "RenderOptions.h"
#include "Renderer.h"
#include "RendererFixture.h"

#include <gtest/gtest.h>

#include <cstring>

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
        // The trace labels each failure with its format and byte budget, since all nine cases
        // share one test body.
        SCOPED_TRACE(juce::String(c.output) + " after " + juce::String(static_cast<juce::int64>(c.budget)) + " bytes");
        const auto target = folder.file(c.output);
        // Gives the target old contents first, so a failed render that touched it would show up as
        // changed text.
        target.replaceWithText("the previous render, to be kept");
        // The listing includes hidden files, so a temporary file left behind by the failed render
        // makes it differ.
        const auto before = folder.names();

        auto o = optionsFor("in.wav", c.output);
        o.force = true;
        RenderHooks hooks;
        // Every stream renderFile opens for writing comes from this hook, which is handed the
        // temporary file it would write.
        hooks.openOutput = [&c](const juce::File& temp) -> std::unique_ptr<juce::OutputStream>
        {
            if (c.budget == SIZE_MAX)
                return std::make_unique<juce::FileOutputStream>(juce::File("/dev/full"));

            // The real temporary file gets only the first budget bytes; with budget 0, even the
            // first write fails.
            return std::make_unique<FillingStream>(std::make_unique<juce::FileOutputStream>(temp), c.budget);
        };

        const auto result = renderFile(o, hooks);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("disk full") ||
                    result.getErrorMessage().contains("cannot create"))
            << result.getErrorMessage();
        EXPECT_EQ(target.loadFileAsString(), "the previous render, to be kept");
        // Equal listings mean no new visible or hidden file remains, and the target was not
        // removed.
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
        // Only the plot's stream gets a budget, so the audio is written in full and the failure
        // must come from the plot.
        if (temp.hasFileExtension("png"))
            return std::make_unique<FillingStream>(std::make_unique<juce::FileOutputStream>(temp), 1000);

        return std::make_unique<juce::FileOutputStream>(temp);
    };

    const auto result = renderFile(o, hooks);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("plot")) << result.getErrorMessage();
    EXPECT_FALSE(o.plot.exists());
    // The audio output stays in place; only the plot is missing.
    EXPECT_EQ(folder.names(), (juce::StringArray { "in.wav", "out.wav" }));
}

TEST_F(Renderer, PlotIsAPngOfTheFixedSizeShowingBothChannels)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE(channels);
        writeSine(folder.file("in.wav"), { "wav", 16, channels, 44100.0 }, 2.0);
        auto o = optionsFor("in.wav", "out.wav");
        // Force is needed because the second pass writes over the first pass's out.wav.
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
        // The plot's size is fixed whatever the input length or channel count.
        EXPECT_EQ(image.getWidth(), 1200);
        EXPECT_EQ(image.getHeight(), 400);

        // The left curve is cyan, the right one orange; a mono file has only the first.
        auto cyan = 0, orange = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                // Counts pixels near each curve colour; the ranges allow for antialiased shades.
                cyan += p.getRed() < 40 && p.getGreen() > 180 && p.getBlue() > 220;
                orange += p.getRed() > 220 && p.getGreen() > 110 && p.getGreen() < 160 && p.getBlue() < 90;
            }

        EXPECT_GT(cyan, 1000);
        // More than 1000 orange pixels must appear exactly when the input is stereo.
        EXPECT_EQ(orange > 1000, channels == 2) << orange;
        // Removes the plot so the next pass cannot pass by reading this pass's file.
        o.plot.deleteFile();
    }
}
} // namespace

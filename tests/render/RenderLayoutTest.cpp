#include "AmbisonicDirection.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "RendererFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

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
} // namespace

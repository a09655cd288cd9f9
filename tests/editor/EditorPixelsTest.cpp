/*
 * Checks the editor's picture against fixed coordinates of its 800 x 500 layout: the course line
 * for each angle and the way the ring travels along it, no ring at the start of a pass, the ring's
 * colour and size at mid-pass, the large knob's dot, the sync switch, the sliders' track and
 * thumb, and a match with a plain reference painting at several scales. Course and ring checks
 * paint only the editor's own layer and keep the pixels that differ clearly from the artwork alone
 * or from an earlier picture; control checks read the full window snapshot at known points. Each
 * test starts from a fresh processor and editor with a 1000-sample pass at position 0.
 */
#include "EditorPictures.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;
namespace pics = flyvane::pictures;

// The ring's colour, the same as the reference painting's FF00d1ff; grey is what the sync caption
// and a slider's track beyond its thumb must show.
const juce::Colour cyan { 0xff00d1ff };
const juce::Colour grey { 0xff8a8a8a };
constexpr float pi = juce::MathConstants<float>::pi;

// Largest absolute difference among red, green and blue, with alpha ignored: (0, 209, 255) against
// (10, 200, 255) gives 10.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}

// Pixel (x, y) covers x to x + 1, so distances to the course are measured from x + 0.5.
juce::Point<float> pixelCentre(int x, int y)
{
    return { static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f };
}

// Pixels that differ clearly between two pictures of the same size.
std::vector<juce::Point<int>> changedPixels(const juce::Image& a, const juce::Image& b, int threshold = 60)
{
    // A pixel counts only above the threshold, 60 by default; a's size drives both loops, so b
    // must be at least as large. Results come row by row.
    std::vector<juce::Point<int>> changed;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (channelDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > threshold)
                changed.push_back({ x, y });
    return changed;
}

// The background stretched over the full 800 x 500, with nothing drawn on it: the reference that
// changedPixels subtracts.
juce::Image artworkOnly()
{
    juce::Image image(juce::Image::ARGB, 800, 500, true);
    juce::Graphics g(image);
    g.drawImage(juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize),
                juce::Rectangle<float>(800.0f, 500.0f), juce::RectanglePlacement::stretchToFit);
    return image;
}

class EditorPixels : public ::testing::Test
{
protected:
    // The pass is set before the editor is made, and a failed ASSERT in SetUp stops the test
    // before its body runs.
    void SetUp() override
    {
        processor.engine().pass().length = 1000;
        processor.engine().pass().position = 0;
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
    }

    void setPlain(const juce::String& id, float value)
    {
        flyvane::test::setParameter(processor, id, value);
    }

    // Records the picture for a person to look at when the current test has failed.
    void keepIfFailed(const juce::Image& image, const juce::String& name)
    {
        if (HasFailure())
            std::cout << "picture written to " << pics::saveForReview(image, name) << std::endl;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<Editor> editor;
};

TEST_F(EditorPixels, CourseRunsFromStartToEndOfItsAngle)
{
    struct Case
    {
        float angle;
        juce::Point<float> start, end;
    };
    // 0 and 360 degrees give the same segment and 180 swaps its ends. Every case shares the
    // midpoint (399.625, 223.75): for 0 degrees (191.75 + 607.5) / 2 = 399.625.
    const Case cases[] = {
        { 0.0f, { 191.75f, 223.75f }, { 607.5f, 223.75f } },
        { 45.0f, { 295.6875f, 174.5f }, { 503.5625f, 273.0f } },
        { 90.0f, { 399.625f, 125.25f }, { 399.625f, 322.25f } },
        { 180.0f, { 607.5f, 223.75f }, { 191.75f, 223.75f } },
        { 360.0f, { 191.75f, 223.75f }, { 607.5f, 223.75f } },
    };
    const auto artwork = artworkOnly();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        setPlain(angleID, c.angle);
        processor.engine().pass().position = 0;
        const auto lineOnly = pics::paintEditorLayer(*editor);

        // Every drawn pixel lies on the segment, and the drawn pixels reach both of its ends.
        const juce::Line<float> expected(c.start, c.end);
        const auto drawn = changedPixels(lineOnly, artwork);
        ASSERT_FALSE(drawn.empty());
        // first and last track how far along the expected segment the nearest points of the drawn
        // pixels fall, so within 1.5 of 0 and of the length means the drawing reaches both ends;
        // 1.25 from the line allows for the antialiased 1-pixel stroke.
        float first = 1e9f, last = -1e9f;
        for (const auto px : drawn)
        {
            juce::Point<float> onLine;
            const auto centre = pixelCentre(px.x, px.y);
            EXPECT_LE(expected.getDistanceFromPoint(centre, onLine), 1.25f) << px.toString();
            const auto along = expected.getStart().getDistanceFrom(onLine);
            first = juce::jmin(first, along);
            last = juce::jmax(last, along);
        }
        EXPECT_LE(first, 1.5f);
        EXPECT_GE(last, expected.getLength() - 1.5f);

        // A small ring early in the pass sits near the start, which tells the direction.
        processor.engine().pass().position = 100;
        const auto ring = changedPixels(pics::paintEditorLayer(*editor), lineOnly);
        ASSERT_FALSE(ring.empty());
        juce::Point<float> mean;
        for (const auto px : ring)
            mean += pixelCentre(px.x, px.y) / static_cast<float>(ring.size());
        EXPECT_LE(mean.getDistanceFrom(expected.getPointAlongLineProportionally(0.1f)), 1.0f);

        keepIfFailed(lineOnly, "course-" + juce::String(c.angle));
    }
}

TEST_F(EditorPixels, NoRingShowsAtTheVeryStartOfAPass)
{
    // The ring has no size there; a stroked empty ellipse would leave a cyan dot on the course.
    const auto artwork = artworkOnly();
    processor.engine().pass().position = 0;
    const auto start = pics::paintEditorLayer(*editor);

    // A white line raises red and blue alike, while cyan over the artwork raises blue far more
    // than red, so a blue gain of 30 or more over the red gain would show a ring.
    for (const auto px : changedPixels(start, artwork))
    {
        const auto now = start.getPixelAt(px.x, px.y), before = artwork.getPixelAt(px.x, px.y);
        const auto addedRed = now.getRed() - before.getRed(), addedBlue = now.getBlue() - before.getBlue();
        EXPECT_LT(addedBlue - addedRed, 30) << px.toString();
    }

    keepIfFailed(start, "pass-start");
}

TEST_F(EditorPixels, RingIsCyanAndThirtyFivePixelsAcrossAtMidPass)
{
    // At mid-pass the reference diameter is 2 x 0.5 x 35 = 35, radius 17.5; the 3-pixel stroke
    // spans 16 to 19, so radii 14 and 21 lie clear of it. Directions start at pi / 16 and step by
    // pi / 8, so none is exactly horizontal or vertical.
    const juce::Point<float> centre(399.625f, 223.75f);

    for (const float angle : { 0.0f, 45.0f, 90.0f, 180.0f })
    {
        SCOPED_TRACE(angle);
        setPlain(angleID, angle);
        processor.engine().pass().position = 0;
        const auto lineOnly = pics::paintEditorLayer(*editor);
        processor.engine().pass().position = 500;
        const auto withRing = pics::paintEditorLayer(*editor);

        // Points half way through the 3-pixel stroke at radius 17.5 are plain cyan; inside and
        // outside the stroke nothing changes. Directions along the course are skipped.
        for (int step = 0; step < 16; ++step)
        {
            const auto direction = static_cast<float>(step) * pi / 8.0f + pi / 16.0f;
            const auto at = [&](float radius)
            {
                const auto p = centre + juce::Point<float>(std::cos(direction), std::sin(direction)) * radius;
                return juce::Point<int>(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
            };
            const auto onRing = at(17.5f);
            // The stroke's middle may differ from cyan by up to 24 per channel; inside and outside
            // the stroke at most 8 from the line-only picture.
            EXPECT_LE(channelDistance(withRing.getPixelAt(onRing.x, onRing.y), cyan), 24) << onRing.toString();
            for (const float radius : { 14.0f, 21.0f })
            {
                const auto off = at(radius);
                EXPECT_LE(channelDistance(withRing.getPixelAt(off.x, off.y), lineOnly.getPixelAt(off.x, off.y)), 8)
                    << off.toString();
            }
        }

        keepIfFailed(withRing, "ring-" + juce::String(angle));
    }
}

TEST_F(EditorPixels, LargeKnobDotSitsWhereItsValuePutsIt)
{
    // The knob keeps the framework's rotary range, from 1.2 pi to 2.8 pi, and its dot turns on a
    // circle of radius 36 about the knob's centre.
    const juce::Point<float> knobCentre(55.0f + 50.0f, 168.0f + 50.0f);
    // Value 0 gives a = 1.2 pi, so the dot is at about (83.8, 247.1), pixel (83, 247); value 180
    // gives a = 2 pi, straight up at (105, 182).
    const auto dotFor = [&](float angleValue)
    {
        const auto a = 1.2f * pi + (angleValue / 360.0f) * 1.6f * pi;
        const auto p = knobCentre + juce::Point<float>(std::sin(a), -std::cos(a)) * 36.0f;
        return juce::Point<int>(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    };

    for (const float value : { 0.0f, 90.0f, 180.0f, 270.0f, 360.0f })
    {
        SCOPED_TRACE(value);
        setPlain(angleID, value);
        const auto window = pics::snapshot(*editor);

        const auto dot = dotFor(value);
        EXPECT_LE(channelDistance(window.getPixelAt(dot.x, dot.y), juce::Colours::white), 8) << dot.toString();

        // The point for the opposite value must be black: 0 checks 180, 270 checks 90, and 360
        // checks 180 through fmod(540, 360).
        const auto elsewhere = dotFor(std::fmod(value + 180.0f, 360.0f));
        EXPECT_LE(channelDistance(window.getPixelAt(elsewhere.x, elsewhere.y), juce::Colours::black), 8)
            << elsewhere.toString();

        keepIfFailed(window, "knob-" + juce::String(value));
    }
}

TEST_F(EditorPixels, SyncCircleIsFilledWhenOnAndEmptyWhenOff)
{
    // The 10-pixel circle of the switch at (673, 302) starts 1.75 pixels down.
    const juce::Point<int> circleCentre(677, 308);
    const juce::Rectangle<int> caption(673 + 15, 302, 35, 18);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE(on);
        setPlain(speedSyncID, on ? 1.0f : 0.0f);
        const auto window = pics::snapshot(*editor);

        const auto middle = window.getPixelAt(circleCentre.x, circleCentre.y);
        if (on)
        {
            EXPECT_LE(channelDistance(middle, juce::Colours::white), 8);
        }
        else
        {
            EXPECT_LT(middle.getBrightness(), 0.3f);
        }

        // The caption is white when on and grey when off.
        int brightest = 0;
        for (int y = caption.getY(); y < caption.getBottom(); ++y)
            for (int x = caption.getX(); x < caption.getRight(); ++x)
                brightest = juce::jmax(brightest, static_cast<int>(window.getPixelAt(x, y).getGreen()));
        if (on)
        {
            EXPECT_GE(brightest, 240);
        }
        else
        {
            EXPECT_NEAR(brightest, grey.getGreen(), 12);
        }

        keepIfFailed(window, juce::String("sync-") + (on ? "on" : "off"));
    }
}

TEST_F(EditorPixels, SliderCyanTrackRunsToItsWhiteThumb)
{
    struct Case
    {
        const juce::String& id;
        int left;
        float value, proportion;
    };
    // Each value is paired with where the thumb must sit along the slider; the numbers give each
    // slider's left edge in the window.
    const Case cases[] = {
        { mixID, 311, 25.0f, 0.25f },
        { mixID, 311, 75.0f, 0.75f },
        { inputID, 16, -6.0f, 0.25f },
        { outputID, 605, 6.0f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " " + juce::String(c.value));
        setPlain(c.id, c.value);
        const auto window = pics::snapshot(*editor);

        // The slider area runs from 15 to 163 inside the slider; the 2-pixel track is centred on
        // the slider's middle row.
        const int row = 455 + 7;
        // Mix 25 at left 311 gives 311 + 15 + 148 x 0.25 = 363, so cyan is checked over x 329 to
        // 353 and grey over 373 to 470; the gaps either side leave the thumb out.
        const auto thumbX = static_cast<float>(c.left) + 15.0f + 148.0f * c.proportion;
        const auto thumb = static_cast<int>(std::floor(thumbX));

        EXPECT_LE(channelDistance(window.getPixelAt(thumb, row), juce::Colours::white), 8);
        for (int x = c.left + 18; x < thumb - 9; ++x)
            EXPECT_LE(channelDistance(window.getPixelAt(x, row), cyan), 8) << x;
        for (int x = thumb + 10; x < c.left + 160; ++x)
            EXPECT_LE(channelDistance(window.getPixelAt(x, row), grey), 8) << x;

        keepIfFailed(window, "slider-" + c.id);
    }
}

TEST_F(EditorPixels, PictureMatchesTheArtworkScaledOnEveryPaint)
{
    struct Case
    {
        float angle;
        int counter;
        float scale;
    };
    // Scales 1, 1.5 and 2, with angles and positions on both halves of the pass.
    const Case cases[] = {
        { 45.0f, 250, 1.0f }, { 200.0f, 500, 1.0f }, { 300.0f, 900, 1.0f }, { 45.0f, 250, 2.0f }, { 130.0f, 700, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.angle) + " " + juce::String(c.counter) + " x" + juce::String(c.scale));
        setPlain(angleID, c.angle);
        processor.engine().pass().position = c.counter;

        const auto ours = pics::paintEditorLayer(*editor, c.scale);
        const auto plain = pics::plainPicture(800, 500, c.angle, c.counter, 1000, c.scale);
        // Alpha is ignored; any other channel may differ from the reference by at most 4.
        EXPECT_LE(pics::maxPixelDifference(ours, plain), 4);

        // Both pictures are written under fixed names, so a later failing case replaces the files
        // of an earlier one.
        keepIfFailed(ours, "picture-ours");
        keepIfFailed(plain, "picture-plain");
    }
}
} // namespace

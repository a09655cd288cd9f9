/*
 * Checks the editor's motion display: which area each repaint tick marks, how pass progress is
 * held in range when the engine's pass data is odd, what shows at the ends of a pass, and that a
 * clipped paint draws the frame its tick recorded. The fixture sets up a 1000-sample pass at
 * position 0, opens the editor and runs one tick, so every test starts from a settled display.
 * Tests then move the engine's pass position or the angle parameter and call repaintMotionDisplay
 * to get the marked rectangle. They compare that rectangle against expected areas, or compare
 * whole paintings made with the pictures helpers.
 */
#include "MotionDisplay.h"
#include "EditorPictures.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;
namespace pics = flyvane::pictures;

// The expected box of the moving ring at a progress from 0 to 1: a square of the ring's diameter
// at that progress, centred on that point of the course and grown 1.5 pixels on each side to take
// in antialiased edges.
juce::Rectangle<float> ringBounds(const juce::Line<float>& course, float progress)
{
    const auto d = flyvane::MotionDisplay::ringDiameterAt(progress);
    return juce::Rectangle<float>(d, d).withCentre(course.getPointAlongLineProportionally(progress)).expanded(1.5f);
}

class MotionDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a length of 1000 samples, a position reads directly as thousandths of the pass,
        // e.g. position 400 is progress 0.40.
        processor.engine().pass().length = 1000;
        processor.engine().pass().position = 0;
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        // This first tick takes in the move to the first frame, so each test starts with nothing
        // pending.
        editor->repaintMotionDisplay();
    }

    void setAngle(float value)
    {
        flyvane::test::setParameter(processor, angleID, value);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // Built with the editor's factory, so createEditor yields a FlyvaneAudioProcessorEditor; the
    // dynamic_cast in SetUp checks this.
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<Editor> editor;
};

TEST_F(MotionDisplay, NothingIsRepaintedWhileNothingMoves)
{
    processor.engine().pass().position = 300;
    // The first tick after a move marks an area; the next three, with nothing changed, must each
    // mark an empty rectangle.
    EXPECT_FALSE(editor->repaintMotionDisplay().isEmpty());
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_TRUE(editor->repaintMotionDisplay().isEmpty());
}

TEST_F(MotionDisplay, MovingRingRepaintsItsOldAndNewPlaceOnly)
{
    // The tests take 45 degrees as the course in effect when no angle has been set.
    const auto course = flyvane::MotionDisplay::courseForAngle(45.0f);
    processor.engine().pass().position = 400;
    editor->repaintMotionDisplay();

    processor.engine().pass().position = 410;
    const auto marked = editor->repaintMotionDisplay().toFloat();

    EXPECT_TRUE(marked.contains(ringBounds(course, 0.40f))) << marked.toString();
    EXPECT_TRUE(marked.contains(ringBounds(course, 0.41f))) << marked.toString();
    // The marked area must stay under 2500 square pixels, so a small step cannot mark the whole
    // display.
    EXPECT_LT(marked.getWidth() * marked.getHeight(), 50.0f * 50.0f) << marked.toString();
}

TEST_F(MotionDisplay, TurningTheCourseRepaintsOldAndNewCourse)
{
    setAngle(10.0f);
    // This tick settles the first angle change, so only the change from 10 to 20 degrees is
    // measured next.
    editor->repaintMotionDisplay();

    setAngle(20.0f);
    const auto marked = editor->repaintMotionDisplay().toFloat();

    for (const float angle : { 10.0f, 20.0f })
    {
        const auto course = flyvane::MotionDisplay::courseForAngle(angle);
        // The box spanned by each course's start and end points, grown by half a pixel, must lie
        // inside the marked area.
        EXPECT_TRUE(marked.contains(juce::Rectangle<float>(course.getStart(), course.getEnd()).expanded(0.5f)))
            << angle << " " << marked.toString();
    }
}

TEST_F(MotionDisplay, ProgressIsGuardedWhenTheEngineHasNoPassYet)
{
    struct Case
    {
        int counter, samples;
        int sameAsCounter; // the picture equals this counter out of 1000
    };
    // A pass of length 0 draws as counter 0, counter 500 with no length also draws as 0, counter
    // 1200 past a 1000 pass draws as its end, and a negative counter draws as the start.
    for (const auto c : { Case { 0, 0, 0 }, Case { 500, 0, 0 }, Case { 1200, 1000, 1000 }, Case { -5, 1000, 0 } })
    {
        SCOPED_TRACE(juce::String(c.counter) + "/" + juce::String(c.samples));
        processor.engine().pass().length = c.samples;
        processor.engine().pass().position = c.counter;
        // Paints under the odd values, then again with a 1000 pass at the expected counter; the
        // two images must match to the pixel.
        const auto guarded = pics::paintEditorLayer(*editor);

        processor.engine().pass().length = 1000;
        processor.engine().pass().position = c.sameAsCounter;
        EXPECT_EQ(pics::maxPixelDifference(guarded, pics::paintEditorLayer(*editor)), 0);
    }
}

TEST_F(MotionDisplay, OnlyTheCourseShowsAtTheStartAndEndOfAPass)
{
    for (const int counter : { 0, 1000 })
    {
        processor.engine().pass().position = counter;
        const auto picture = pics::paintEditorLayer(*editor);
        const auto course = flyvane::MotionDisplay::courseForAngle(45.0f);
        // At counter 0 a ring would sit on the course start, at 1000 on its end.
        const auto end = counter == 0 ? course.getStart() : course.getEnd();

        int cyanPixels = 0;
        // Scans a 17 by 17 box around that end for cyan pixels, i.e. low red with high green and
        // blue; none may appear, so no ring is drawn there.
        for (int y = -8; y <= 8; ++y)
            for (int x = -8; x <= 8; ++x)
            {
                const auto c = picture.getPixelAt(juce::roundToInt(end.x) + x, juce::roundToInt(end.y) + y);
                cyanPixels += c.getRed() < 40 && c.getGreen() > 120 && c.getBlue() > 160 ? 1 : 0;
            }
        EXPECT_EQ(cyanPixels, 0) << counter;
    }
}

TEST_F(MotionDisplay, PartialRepaintDrawsTheFrameItsAreaWasMarkedFor)
{
    processor.engine().pass().position = 500;
    const auto marked = editor->repaintMotionDisplay();
    // A full painting taken right after the tick is the reference for the frame that tick saw.
    const auto expected = pics::paintEditorLayer(*editor);

    // The engine moves on between the tick and the paint; the marked area still gets the frame
    // the tick saw, so no ring is left half-drawn outside it.
    processor.engine().pass().position = 900;
    // Both images match the editor's 800 by 500 size and are clipped to the marked area, so only
    // pixels inside it are compared.
    juce::Image partial(juce::Image::ARGB, 800, 500, true);
    {
        juce::Graphics g(partial);
        g.reduceClipRegion(marked);
        editor->paint(g);
    }
    juce::Image expectedInArea(juce::Image::ARGB, 800, 500, true);
    {
        juce::Graphics g(expectedInArea);
        g.reduceClipRegion(marked);
        g.drawImageAt(expected, 0, 0);
    }
    EXPECT_EQ(pics::maxPixelDifference(partial, expectedInArea), 0);
}
} // namespace

/*
 * Paints JUCE controls under the project's look-and-feel classes into off-screen ARGB images and
 * checks chosen pixels: a large rotary knob, a horizontal slider's thumb width, a sync toggle's
 * dimmed caption, and an editable label's text field. Each test attaches a look-and-feel object
 * kept on the stack, paints with paintAlone and compares pixels. It saves the image for review
 * only when a check in that test has failed, then detaches the look-and-feel. The fixture holds a
 * GUI initialiser so components can be built and painted without any window.
 */
#include "EditorPictures.h"
#include "HorizontalSliderLookAndFeel.h"
#include "LabelLookAndFeel.h"
#include "LargeRotarySliderLookAndFeel.h"
#include "SyncButtonLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
namespace pics = flyvane::pictures;

// Renders the component and its children into a new image the component's size; nothing reaches
// the screen, so the result depends only on the component's own painting.
juce::Image paintAlone(juce::Component& c)
{
    // Passing true clears the image, so any pixel the paint leaves alone stays fully transparent
    // with alpha 0.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

// All four channels must exceed 240, so an antialiased pixel at 245 still counts as white while a
// mid grey does not.
bool isWhite(juce::Colour c)
{
    return c.getAlpha() > 240 && c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
}

class LookAndFeels : public ::testing::Test
{
protected:
    // Writes the picture only when a check in the current test has already failed, so passing runs
    // leave no files; call it after the expectations it should cover.
    void keepIfFailed(const juce::Image& image, const juce::String& name)
    {
        if (HasFailure())
            std::cout << "picture written to " << pics::saveForReview(image, name) << std::endl;
    }

    // A fixture member, so JUCE's GUI subsystem is up for every test body and shut down after it.
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(LookAndFeels, LargeKnobKeepsDiscAndRingWhenTooSmallForAnArcAndItsDotWhenDisabled)
{
    flyvane::LargeRotarySliderLookAndFeel look;
    juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&look);
    knob.setRange(0.0, 1.0);

    // At 20 by 20 there is no room for an arc, yet the centre pixel must still be the black disc
    // and the top edge must carry the ring.
    knob.setBounds(0, 0, 20, 20);
    auto small = paintAlone(knob);
    EXPECT_EQ(small.getPixelAt(10, 10), juce::Colour(juce::Colours::black)) << "disc";
    // The red of rows 0 and 1 is summed because antialiasing may split the ring's edge across
    // both; a sum above 240 needs at least one row to be mostly lit.
    EXPECT_GT(small.getPixelAt(10, 1).getRed() + small.getPixelAt(10, 0).getRed(), 240) << "ring";
    keepIfFailed(small, "large-knob-20");

    // At 0.5 the dot stands straight above the centre, 36 pixels up.
    knob.setBounds(0, 0, 100, 100);
    knob.setValue(0.5);
    // Disabled at value 0.5 the dot must remain: pixel (50,14) is 36 above the centre at 50 and
    // must be white, while (50,86), mirrored below, stays black disc.
    knob.setEnabled(false);
    const auto disabled = paintAlone(knob);
    EXPECT_TRUE(isWhite(disabled.getPixelAt(50, 14)));
    EXPECT_EQ(disabled.getPixelAt(50, 86), juce::Colour(juce::Colours::black));
    keepIfFailed(disabled, "large-knob-disabled");
    // Clears the knob's pointer to the stack look-and-feel before the test's locals unwind.
    knob.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeels, LinearSliderThumbIsFifteenPixelsAcross)
{
    flyvane::HorizontalSliderLookAndFeel look;
    juce::Slider slider;
    // Without a text box the track and thumb get the slider's full 178 pixel width.
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 40, 80);
    slider.setLookAndFeel(&look);
    // The thumb is forced to white so isWhite can tell its columns from the track's.
    slider.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5);
    slider.setBounds(0, 0, 178, 15);

    const auto image = paintAlone(slider);
    // Counts white pixels along row 7, the middle of the 15 pixel high slider; the thumb alone
    // should give 15, plus or minus one for antialiasing.
    int whiteColumns = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        whiteColumns += isWhite(image.getPixelAt(x, 7)) ? 1 : 0;
    EXPECT_NEAR(whiteColumns, 15, 1);
    // At value 0.5 the thumb centre lies near x 89, half of 178.
    EXPECT_TRUE(isWhite(image.getPixelAt(89, 7)));
    keepIfFailed(image, "linear-slider");
    slider.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeels, DisabledSyncSwitchHalvesItsCaptionButNotItsCircle)
{
    flyvane::SyncButtonLookAndFeel look;
    juce::ToggleButton button("Sync");
    button.setLookAndFeel(&look);
    button.setToggleState(true, juce::dontSendNotification);
    button.setBounds(0, 0, 50, 20);

    // The caption's strength is the highest alpha found in columns 15 and beyond, which keeps the
    // tick circle at the left out of the measure.
    const auto captionAlpha = [](const juce::Image& image)
    {
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 15; x < image.getWidth(); ++x)
                alpha = juce::jmax(alpha, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return alpha;
    };

    const auto enabled = paintAlone(button);
    button.setEnabled(false);
    const auto disabled = paintAlone(button);

    EXPECT_GE(captionAlpha(enabled), 250);
    // A disabled caption is drawn at about half opacity: 128 of 255, with 3 of slack for rounding.
    EXPECT_NEAR(captionAlpha(disabled), 128, 3);
    // Pixel (4,6) falls inside the tick circle, which must stay fully white even when disabled.
    EXPECT_TRUE(isWhite(disabled.getPixelAt(4, 6))) << "tick circle";
    keepIfFailed(disabled, "sync-disabled");
    button.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeels, LabelFieldIsCentredWithoutOutline)
{
    flyvane::LabelLookAndFeel look;

    juce::Label label;
    label.setLookAndFeel(&look);
    // Editable on a single click, not on a double click, and losing focus does not discard the
    // edit; showEditor then creates the TextEditor child.
    label.setEditable(true, false, false);
    label.setBounds(0, 0, 100, 20);
    label.showEditor();
    auto* field = label.getCurrentTextEditor();
    ASSERT_NE(field, nullptr);
    // Empty text, so no glyph can land on any sampled pixel.
    field->setText("", false);

    // Loud colours, so an outline would show against the background.
    const auto background = juce::Colours::blue;
    field->setColour(juce::TextEditor::backgroundColourId, background);
    field->setColour(juce::TextEditor::outlineColourId, juce::Colours::red);
    field->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::red);

    // Drawing the field centres it; its corners show only the plain background, no outline.
    const auto image = paintAlone(label);
    EXPECT_EQ(field->getJustificationType(), juce::Justification(juce::Justification::centred));
    // Both corners and the top middle are where an outline would be drawn; each must be exactly
    // the blue background.
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(background));
    EXPECT_EQ(image.getPixelAt(99, 19), juce::Colour(background));
    EXPECT_EQ(image.getPixelAt(50, 0), juce::Colour(background));
    keepIfFailed(image, "label");

    // Discards the edit and removes the field before the look-and-feel is detached.
    label.hideEditor(true);
    label.setLookAndFeel(nullptr);
}
} // namespace

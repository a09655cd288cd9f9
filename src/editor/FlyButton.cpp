/*
 * A push-and-hold button that drives a parameter through an attachment. The press begins a gesture
 * and sets the value to 1; the release sets it back to 0 and ends the gesture. hold tracks whether
 * the mouse is down, so each press gives one gesture, and the destructor closes any gesture left
 * open. paintButton draws the bold caption, outlined or filled depending on the button's state.
 */
#include "FlyButton.h"

#include "BinaryData.h"
#include "EditorLook.h"

namespace flyvane
{
// The attachment only writes; its empty callback ignores changes from the host, since the drawing
// follows the mouse.
FlyButton::FlyButton(juce::RangedAudioParameter& flyParameter)
    : juce::Button("Fly"), attachment(
                               flyParameter, [](float) {}, nullptr)
{
    setComponentID("flyButton");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// A window closed while the button is held must not leave "fly" on, or the gesture open.
FlyButton::~FlyButton()
{
    if (held)
    {
        attachment.setValueAsPartOfGesture(0.0f);
        attachment.endGesture();
    }
}

void FlyButton::mouseDown(const juce::MouseEvent& e)
{
    juce::Button::mouseDown(e);
    hold(true);
}

void FlyButton::mouseUp(const juce::MouseEvent& e)
{
    juce::Button::mouseUp(e);
    hold(false);
}

void FlyButton::hold(bool down)
{
    // A repeated press or release without its partner does nothing, so begin and end stay paired.
    if (down == held)
        return;

    held = down;

    if (held)
    {
        attachment.beginGesture();
        attachment.setValueAsPartOfGesture(1.0f);
    }
    else
    {
        attachment.setValueAsPartOfGesture(0.0f);
        attachment.endGesture();
    }
}

void FlyButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    static const juce::Typeface::Ptr boldTypeface =
        look::typefaceFrom(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize);

    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    const auto corner = area.getHeight() * 0.5f;

    if (shouldDrawButtonAsDown)
    {
        g.setColour(juce::Colours::white);
        g.fillRoundedRectangle(area, corner);
    }
    else
    {
        g.setColour(shouldDrawButtonAsHighlighted ? juce::Colours::white : look::grey);
        g.drawRoundedRectangle(area, corner, 1.0f);
    }

    g.setColour(shouldDrawButtonAsDown ? juce::Colours::black : juce::Colours::white);
    g.setFont(look::makeFont(boldTypeface, 13.0f));
    g.drawText("FLY", getLocalBounds(), juce::Justification::centred, false);
}
} // namespace flyvane

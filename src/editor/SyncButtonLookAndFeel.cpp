/*
 * Draws a toggle as a small circle and a caption. drawTickBox draws the circle, filled when
 * ticked, and also sets this look's caption colour to white or grey; drawToggleButton reads that
 * colour right after, so the tick box must be drawn first. The caption font is built once from the
 * embedded regular typeface.
 */
#include "SyncButtonLookAndFeel.h"

#include "BinaryData.h"
#include "EditorLook.h"

namespace flyvane
{
SyncButtonLookAndFeel::SyncButtonLookAndFeel()
{
    setColour(juce::ToggleButton::tickColourId, juce::Colours::white);
    setColour(juce::ToggleButton::tickDisabledColourId, look::grey);
    setColour(juce::ToggleButton::textColourId, juce::Colours::white);
}

void SyncButtonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto height = static_cast<float>(button.getHeight());
    // The size is 15 or 75 percent of the height if smaller: a height of 20 gives 15 and a tick
    // box 16.5 wide, centred vertically from this y.
    const auto fontSize = juce::jmin(15.0f, height * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox(g, button, 0.0f, (height - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Looked up after the tick box, which has just set the caption colour for this state.
    g.setColour(button.findColour(juce::ToggleButton::textColourId));

    static const juce::Typeface::Ptr regularTypeface =
        look::typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    // The caption font is fixed at 14 whatever fontSize comes to.
    g.setFont(look::makeFont(regularTypeface, 14.0f));

    // A disabled switch draws its caption at half opacity.
    if (!button.isEnabled())
        g.setOpacity(0.5f);

    // The caption starts 15 pixels in, just past the 10 pixel circle, and is raised 3 pixels.
    g.drawFittedText(button.getButtonText(), juce::Rectangle<int>(15, -3, button.getWidth(), button.getHeight()),
                     juce::Justification::centredLeft, 1);
}

void SyncButtonLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float, float,
                                        bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> circle(x, y, 10.0f, 10.0f);
    // The outline is always drawn in the disabled tick colour, grey, whether ticked or not.
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawEllipse(circle, 1.0f);

    // The switch has no caption colour of its own, so setting this look's colour recolours the
    // caption that drawToggleButton draws next.
    if (ticked)
    {
        g.setColour(component.findColour(juce::ToggleButton::tickColourId));
        g.fillEllipse(circle);
        setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    }
    else
    {
        setColour(juce::ToggleButton::textColourId, look::grey);
    }
}
} // namespace flyvane

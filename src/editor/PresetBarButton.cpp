/*
 * Paints a preset bar button: each paint first draws the shared glass panel from
 * PresetBarLookAndFeel, then the content its fixed kind asks for, which is an arrow, the menu
 * layout or plain words. The text, the placeholder flag and the mark are kept on the button, and
 * show and setMarked repaint only when one of them changes. The menu layout centres the text and
 * the optional mark together as one group, with a caret reserved at the right edge.
 */
#include "PresetBarButton.h"

#include "EditorLook.h"
#include "PresetBarLookAndFeel.h"

namespace flyvane
{
namespace
{
// Pixel sizes for the menu layout: the mark's diameter, the slot the caret takes at the right, and
// the inset on both sides.
constexpr float markDiameter = 6.0f;
constexpr float caretWidth = 8.0f;
constexpr float padding = 10.0f;
} // namespace

// The ID is set to the same string as the name, so the parent can find the button by ID; it takes
// no keyboard focus.
PresetBarButton::PresetBarButton(const juce::String& id, Kind buttonKind) : juce::Button(id), kind(buttonKind)
{
    setComponentID(id);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(false);
}

void PresetBarButton::show(const juce::String& newText, bool placeholder)
{
    // Both the text and the flag must match to skip, so calling show with the same arguments twice
    // repaints only once.
    if (newText == getButtonText() && placeholder == placeholderText)
        return;

    placeholderText = placeholder;
    setButtonText(newText);
    repaint();
}

void PresetBarButton::setMarked(bool shouldBeMarked)
{
    if (marked != shouldBeMarked)
    {
        marked = shouldBeMarked;
        repaint();
    }
}

bool PresetBarButton::isMarked() const
{
    return marked;
}

void PresetBarButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel so the one-pixel outline lies on pixel centres inside the bounds
    // rather than half clipped.
    PresetBarLookAndFeel::drawPanel(g, getLocalBounds().toFloat().reduced(0.5f), shouldDrawButtonAsHighlighted,
                                    shouldDrawButtonAsDown);

    switch (kind)
    {
    case Kind::previous:
        drawArrow(g, true);
        break;
    case Kind::next:
        drawArrow(g, false);
        break;
    case Kind::menu:
        drawMenu(g);
        break;
    case Kind::words:
        g.setColour(juce::Colours::white);
        g.setFont(PresetBarLookAndFeel::font(13.0f));
        g.drawFittedText(getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
        break;
    }
}

void PresetBarButton::drawArrow(juce::Graphics& g, bool pointsLeft) const
{
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre(6.0f, 10.0f);
    juce::Path triangle;

    if (pointsLeft)
        triangle.addTriangle(area.getTopRight(), area.getBottomRight(), { area.getX(), area.getCentreY() });
    else
        triangle.addTriangle(area.getTopLeft(), area.getBottomLeft(), { area.getRight(), area.getCentreY() });

    g.setColour(juce::Colours::white);
    g.fillPath(triangle);
}

// The text centred, the mark just after it, and a caret at the right edge that says a menu opens.
void PresetBarButton::drawMenu(juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    // For a button 200 wide: 10 is trimmed from the right, the rightmost 8 of what is left (x 182
    // to 190) hold the caret, and an 8 by 4 downward triangle is centred in that slot.
    const auto caret = bounds.withTrimmedRight(padding).removeFromRight(caretWidth).withSizeKeepingCentre(8.0f, 4.0f);
    juce::Path triangle;
    triangle.addTriangle(caret.getTopLeft(), caret.getTopRight(), { caret.getCentreX(), caret.getBottom() });
    g.setColour(look::grey);
    g.fillPath(triangle);

    const auto font = PresetBarLookAndFeel::font(14.0f);
    // At width 200 the text room starts at x 10 and is 200 - 10 - 22 = 168 wide, leaving a 4 pixel
    // gap before the caret.
    const auto room = bounds.withTrimmedLeft(padding).withTrimmedRight(padding + caretWidth + 4.0f);
    const auto markRoom = marked ? markDiameter + 6.0f : 0.0f;
    // The text is clamped so that text plus mark fit the room: a marked name measuring 200 gets
    // 168 - 12 = 156. The group of text width plus mark room is centred, and the text takes its
    // left part.
    const auto textWidth = juce::jmin(look::textWidth(font, getButtonText()), room.getWidth() - markRoom);
    const auto textArea = room.withSizeKeepingCentre(textWidth + markRoom, room.getHeight()).withWidth(textWidth);

    g.setFont(font);
    g.setColour(placeholderText ? look::grey : juce::Colours::white);
    // Widened by 2 on each side so rounding cannot push the measured text over its box; a minimum
    // scale of 1.0 means the text is never squeezed narrower.
    g.drawFittedText(getButtonText(), textArea.expanded(2.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1,
                     1.0f);

    if (marked)
    {
        g.setColour(look::cyan);
        // The dot sits 6 pixels after the text, centred on its height and nudged 1 pixel down.
        g.fillEllipse(
            juce::Rectangle<float>(markDiameter, markDiameter)
                .withPosition(textArea.getRight() + 6.0f, textArea.getCentreY() - markDiameter * 0.5f + 1.0f));
    }
}
} // namespace flyvane

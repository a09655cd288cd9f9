/*
 * Styles tooltips with a fixed-height box sized to the text, placed beside the pointer on the side
 * with more room and kept inside the parent area. The font is built once from the embedded regular
 * typeface and used for both measuring and drawing, so the measured width matches the drawn text.
 */
#include "TooltipLookAndFeel.h"

#include "BinaryData.h"
#include "EditorLook.h"

namespace flyvane
{
namespace
{
constexpr int paddingX = 8;
constexpr int tipHeight = 22;
} // namespace

TooltipLookAndFeel::TooltipLookAndFeel()
{
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colours::black);
    setColour(juce::TooltipWindow::textColourId, juce::Colours::white);
    setColour(juce::TooltipWindow::outlineColourId, look::grey);
}

juce::Font TooltipLookAndFeel::tooltipFont()
{
    static const juce::Typeface::Ptr regularTypeface =
        look::typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    return look::makeFont(regularTypeface, 13.0f);
}

juce::Rectangle<int> TooltipLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The text's width plus 8 on each side, capped at the parent's width so that constrainedWithin
    // can always fit the box.
    const auto width =
        juce::jmin(parentArea.getWidth(), juce::roundToInt(look::textWidth(tooltipFont(), tipText)) + 2 * paddingX);

    // Beside the pointer, on the side with more room, and never outside the window.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - width - 12 : screenPos.x + 16;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - tipHeight - 8 : screenPos.y + 16;
    // constrainedWithin moves the box back inside the parent area rather than shrinking it.
    return juce::Rectangle<int>(x, y, width, tipHeight).constrainedWithin(parentArea);
}

void TooltipLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The tooltip window is opaque: every pixel is painted.
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(0, 0, width, height, 1);

    g.setColour(findColour(juce::TooltipWindow::textColourId));
    g.setFont(tooltipFont());
    // The same 8 pixel padding as in the width, on one line and never squeezed.
    g.drawFittedText(text, juce::Rectangle<int>(width, height).reduced(paddingX, 0), juce::Justification::centred, 1,
                     1.0f);
}
} // namespace flyvane

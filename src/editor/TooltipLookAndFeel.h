#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// Tooltips in the editor's look: white text on black with a grey outline, on one line as long as
// the window allows, so that a one-line hint reads as one line.
class TooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TooltipLookAndFeel();

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    static juce::Font tooltipFont();
};
} // namespace flyvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The value labels of the small knobs: white text without background or outline, and a text field
// with centred text and no outline while the label is being typed into.
class SmallLabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SmallLabelLookAndFeel();
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
};
} // namespace flyvane

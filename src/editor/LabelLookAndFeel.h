#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The labels under the knobs and the linear sliders: white text without background or outline, and
// a text field with centred text and no outline while the label is being typed into. Their sizes
// differ only by the labels' fonts.
class LabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LabelLookAndFeel();
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
};
} // namespace flyvane

#include "LabelLookAndFeel.h"

#include "EditorLook.h"

namespace flyvane
{
LabelLookAndFeel::LabelLookAndFeel()
{
    look::setLabelColours(*this);
}

// The field a label opens: centred text over the plain background, with no line under it.
void LabelLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    textEditor.setJustification(juce::Justification::centred);
    g.setColour(textEditor.findColour(juce::TextEditor::backgroundColourId));

    if (dynamic_cast<juce::AlertWindow*>(textEditor.getParentComponent()) != nullptr)
        g.fillRect(0, 0, width, height);
    else
        g.fillAll();
}

void LabelLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}
} // namespace flyvane

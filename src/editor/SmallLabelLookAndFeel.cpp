/*
 * Takes label colours from look::setLabelColours and fills the editing field through
 * look::fillLabelEditorBackground.
 */
#include "SmallLabelLookAndFeel.h"

#include "EditorLook.h"

namespace flyvane
{
SmallLabelLookAndFeel::SmallLabelLookAndFeel()
{
    look::setLabelColours(*this);
}

void SmallLabelLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                     juce::TextEditor& textEditor)
{
    look::fillLabelEditorBackground(g, width, height, textEditor);
}

// Left empty so the editing field has no outline.
void SmallLabelLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}
} // namespace flyvane

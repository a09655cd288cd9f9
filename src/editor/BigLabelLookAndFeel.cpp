/*
 * A label look with white, unframed text; while a label is edited, the editor's own look fills the
 * space behind it.
 */
#include "BigLabelLookAndFeel.h"

#include "EditorLook.h"

namespace flyvane
{
BigLabelLookAndFeel::BigLabelLookAndFeel()
{
    look::setLabelColours(*this);
}

void BigLabelLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                   juce::TextEditor& textEditor)
{
    look::fillLabelEditorBackground(g, width, height, textEditor);
}

// Left empty so that an edited label shows no outline.
void BigLabelLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}
} // namespace flyvane

#include "EditorLook.h"

namespace flyvane::look
{
juce::Typeface::Ptr typefaceFrom(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}

juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::Font font(juce::FontOptions(typeface));
#else
    juce::Font font(typeface);
#endif
    font.setHeight(height);
    return font;
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void setLabelColours(juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour(juce::Label::textColourId, juce::Colours::white);
    lookAndFeel.setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
}

void fillLabelEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    textEditor.setJustification(juce::Justification::centred);
    g.setColour(textEditor.findColour(juce::TextEditor::backgroundColourId));

    if (dynamic_cast<juce::AlertWindow*>(textEditor.getParentComponent()) != nullptr)
        g.fillRect(0, 0, width, height);
    else
        g.fillAll();
}

void setRotaryColours(juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    lookAndFeel.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}
} // namespace flyvane::look

/*
 * Loads the editor's embedded fonts once per process and builds its label fonts from them. It also
 * measures text and sets the colours that the label and knob looks share. Every font comes from a
 * typeface through makeFont, which works with either font constructor that JUCE offers.
 */
#include "EditorLook.h"

#include "BinaryData.h"

namespace flyvane::look
{
namespace
{
struct LabelFaces
{
    juce::Typeface::Ptr regular, regularBig, bold;
};

// Parsed once per process and shared by every window; the regular face is loaded twice so the two
// label sizes keep separate glyph caches.
const LabelFaces& labelFaces()
{
    static const LabelFaces faces { typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize),
                                    typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize),
                                    typefaceFrom(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize) };
    return faces;
}
} // namespace

juce::Typeface::Ptr typefaceFrom(const char* data, int size)
{
    // The size arrives as an int, as the generated resource sizes are, and is widened for JUCE.
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}

juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 builds a font from FontOptions, while older JUCE takes the typeface directly.
    juce::Font font(juce::FontOptions(typeface));
#else
    juce::Font font(typeface);
#endif
    // The height is set afterwards so that both branches share it.
    font.setHeight(height);
    return font;
}

juce::Font smallLabelFont()
{
    return makeFont(labelFaces().regular, 13.0f);
}

juce::Font sliderLabelFont()
{
    return makeFont(labelFaces().regularBig, 17.0f);
}

juce::Font largeKnobLabelFont()
{
    return makeFont(labelFaces().bold, 18.0f);
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // Measures the laid-out glyphs from the first to the end (-1) and counts whitespace, so
    // trailing spaces add width.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void setLabelColours(juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour(juce::Label::textColourId, juce::Colours::white);
    // These are set to transparent rather than left unset, so JUCE's default label outline and
    // fill never show.
    lookAndFeel.setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
}

void setRotaryColours(juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    lookAndFeel.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}
} // namespace flyvane::look

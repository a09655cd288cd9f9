#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look, shared by the window, its look-and-feels and the motion display: the two
// colours it draws with besides black and white, its fonts, and the settings its label and knob
// looks have in common.
namespace flyvane::look
{
inline const juce::Colour grey = juce::Colour::fromString("FF8a8a8a");
inline const juce::Colour cyan = juce::Colour::fromString("FF00D1FF");

juce::Typeface::Ptr typefaceFrom(const char* data, int size);
juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height);

// The labels' fonts: the small knobs' (and the output line's), the linear sliders' and the large
// knobs'.
juce::Font smallLabelFont();
juce::Font sliderLabelFont();
juce::Font largeKnobLabelFont();

// How wide a line of text is in a font (JUCE 8 deprecates Font's own measure).
float textWidth(const juce::Font& font, const juce::String& text);

// White text with no background or outline, also while the label is being edited.
void setLabelColours(juce::LookAndFeel& lookAndFeel);

// A white thumb; both arcs of the knob stay invisible.
void setRotaryColours(juce::LookAndFeel& lookAndFeel);
} // namespace flyvane::look

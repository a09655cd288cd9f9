#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace flyvane
{
// The texts of the value labels, apart from any window: what a label shows for a value, what its
// edit field opens with, and which value a typed text stands for.
class ValueText
{
public:
    // How a label shows its parameter's value.
    enum class Format
    {
        angle,   // "45 deg"
        percent, // "50.00 %", "0 %"
        mix,     // "0.00 %", without the rule for values near zero
        decibel, // "-3.50 dB", "0 dB"
        time,    // "250.00 ms", "1.23 s"
        note     // one of the note values, by index
    };

    // The note values in the order of the synced speed's choices.
    explicit ValueText(juce::StringArray noteNames);

    // The text a label shows for a value in the parameter's own unit.
    juce::String display(Format format, float value) const;

    // The text an edit field opens with: the angle as a bare number, the others as displayed.
    juce::String field(Format format, float value) const;

    // Whether a text is what the label or its field shows for a value, so that committing a field
    // unchanged keeps the value even where the text has fewer digits than the parameter.
    bool shows(Format format, const juce::String& text, float value) const;

    // The value a typed text stands for, in the parameter's unit and not yet clamped to its range.
    // Text that does not start with a number counts as 0; a note must be named exactly, or nothing
    // is read.
    std::optional<float> parse(Format format, const juce::String& text) const;

    // A time in milliseconds: "0 ms" near zero, "250.00 ms" below a second, "1.23 s" from there.
    static juce::String formatMs(float ms);

    // A typed time: a number followed by "s" is seconds; "ms" or no unit means milliseconds.
    static float typedMilliseconds(const juce::String& text);

private:
    juce::StringArray noteNames;
};
} // namespace flyvane

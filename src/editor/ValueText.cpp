#include "ValueText.h"

#include <cmath>
#include <utility>

namespace flyvane
{
namespace
{
// Keeps "-0.00" out of the texts.
bool isNearZero(double value)
{
    return value > -0.005 && value < 0.005;
}

// The parameter clamps and snaps any number; only a NaN would get through, and it counts as 0
// like any other text that is not a number.
float numberOrZero(float value)
{
    return std::isnan(value) ? 0.0f : value;
}
} // namespace

ValueText::ValueText(juce::StringArray names) : noteNames(std::move(names)) {}

juce::String ValueText::display(Format format, float v) const
{
    const bool nearZero = isNearZero(static_cast<double>(v));

    switch (format)
    {
    case Format::angle:
        return (nearZero ? juce::String("0") : juce::String(v)) + " deg";
    case Format::percent:
        return (nearZero ? juce::String("0") : juce::String(v, 2)) + " %";
    case Format::mix:
        return juce::String(v, 2) + " %";
    case Format::decibel:
        return nearZero ? juce::String("0 dB") : juce::String(v, 2) + " dB";
    case Format::time:
        return formatMs(v);
    case Format::note:
        return noteNames[static_cast<int>(v)];
    }
    return {};
}

juce::String ValueText::field(Format format, float value) const
{
    return format == Format::angle ? juce::String(value) : display(format, value);
}

bool ValueText::shows(Format format, const juce::String& text, float value) const
{
    return text == field(format, value) || text == display(format, value);
}

std::optional<float> ValueText::parse(Format format, const juce::String& text) const
{
    switch (format)
    {
    case Format::note:
    {
        const auto index = noteNames.indexOf(text);
        if (index < 0)
            return std::nullopt;
        return static_cast<float>(index);
    }
    case Format::time:
        return numberOrZero(typedMilliseconds(text));
    case Format::angle:
    case Format::percent:
    case Format::mix:
    case Format::decibel:
        break;
    }
    return numberOrZero(text.getFloatValue());
}

juce::String ValueText::formatMs(float ms)
{
    if (isNearZero(static_cast<double>(ms)))
        return "0 ms";

    if (ms >= 1000.0f)
        return juce::String(ms / 1000.0f, 2) + " s";

    return juce::String(ms, 2) + " ms";
}

float ValueText::typedMilliseconds(const juce::String& text)
{
    // The field shows one second and more in seconds ("1.50 s"), so that text reads back as the
    // time it shows.
    const auto trimmed = text.trim();
    const auto number = trimmed.getFloatValue();

    if (trimmed.endsWithIgnoreCase("s") && !trimmed.endsWithIgnoreCase("ms"))
    {
        const auto beforeUnit = trimmed.dropLastCharacters(1).trimEnd();
        if (beforeUnit.isNotEmpty() && juce::CharacterFunctions::isDigit(beforeUnit.getLastCharacter()))
            return number * 1000.0f;
    }

    return number;
}
} // namespace flyvane

/*
 * Checks how ValueText turns a parameter value of each Format into text and back. display gives
 * the label shown for a value, field gives the text an edit field opens with, and shows says
 * whether a label still stands for a value. parse and typedMilliseconds read what a user typed.
 * Each test is a table of cases run against the fixture's ValueText, with nameOf labelling
 * failures, and the tables pin down rounding, unit switching and which typed text is refused.
 */
#include "ValueText.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using flyvane::ValueText;
using Format = ValueText::Format;

// Gives a label for failure messages; the "?" after the switch covers any value outside the listed
// enumerators.
const char* nameOf(Format format)
{
    switch (format)
    {
    case Format::angle:
        return "angle";
    case Format::percent:
        return "percent";
    case Format::mix:
        return "mix";
    case Format::decibel:
        return "decibel";
    case Format::time:
        return "time";
    case Format::note:
        return "note";
    }
    return "?";
}

class ValueTexts : public ::testing::Test
{
protected:
    // Built fresh for each test from flyvane::noteValueTexts(), and const, so no test can change
    // what another reads.
    const ValueText text { flyvane::noteValueTexts() };
};

// A value that rounds to zero at two decimals shows as a bare 0 with no sign, except for mix,
// which keeps "0.00 %". So -0.004 dB reads "0 dB" while -0.01 dB keeps "-0.01 dB". Time switches
// to seconds at 1000 ms, so 1234 reads "1.23 s". Note index 10.9 reads like 10, as "1/8".
TEST_F(ValueTexts, ShowEachFormatWithItsUnitAndNoNegativeZero)
{
    struct Case
    {
        Format format;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        { Format::angle, 45.0f, "45 deg" },      { Format::angle, 0.0f, "0 deg" },
        { Format::angle, 359.0f, "359 deg" },    { Format::angle, 90.5f, "90.5 deg" },
        { Format::angle, -0.004f, "0 deg" },     { Format::percent, 50.0f, "50.00 %" },
        { Format::percent, 0.0f, "0 %" },        { Format::percent, -0.004f, "0 %" },
        { Format::percent, 12.34f, "12.34 %" },  { Format::percent, 100.0f, "100.00 %" },
        { Format::percent, 0.006f, "0.01 %" },   { Format::mix, 100.0f, "100.00 %" },
        { Format::mix, 0.0f, "0.00 %" },         { Format::mix, 0.004f, "0.00 %" },
        { Format::decibel, 0.0f, "0 dB" },       { Format::decibel, -3.5f, "-3.50 dB" },
        { Format::decibel, 12.0f, "12.00 dB" },  { Format::decibel, -12.0f, "-12.00 dB" },
        { Format::decibel, -0.01f, "-0.01 dB" }, { Format::decibel, -0.004f, "0 dB" },
        { Format::decibel, 1e-6f, "0 dB" },      { Format::decibel, -1e-6f, "0 dB" },
        { Format::time, 0.004f, "0 ms" },        { Format::time, 250.0f, "250.00 ms" },
        { Format::time, 999.0f, "999.00 ms" },   { Format::time, 1000.0f, "1.00 s" },
        { Format::time, 1234.0f, "1.23 s" },     { Format::time, 10000.0f, "10.00 s" },
        { Format::time, -5.0f, "-5.00 ms" },     { Format::note, 0.0f, "1/64 T" },
        { Format::note, 10.0f, "1/8" },          { Format::note, 10.9f, "1/8" },
        { Format::note, 13.0f, "1/4" },          { Format::note, 21.0f, "8 BARS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(text.display(c.format, c.value), c.shown) << nameOf(c.format) << " " << c.value;
}

// Only the angle drops its unit when opened for editing; every other format opens with the same
// text display gives, e.g. 1234 ms as "1.23 s".
TEST_F(ValueTexts, FieldOpensWithTheAngleAsABareNumberAndTheOthersAsShown)
{
    struct Case
    {
        Format format;
        float value;
        const char* opensWith;
    };
    const Case cases[] = {
        { Format::angle, 45.0f, "45" },      { Format::angle, 0.0f, "0" },
        { Format::angle, 90.5f, "90.5" },    { Format::percent, 0.0f, "0 %" },
        { Format::mix, 0.0f, "0.00 %" },     { Format::decibel, -7.25f, "-7.25 dB" },
        { Format::time, 1234.0f, "1.23 s" }, { Format::time, 200.0f, "200.00 ms" },
        { Format::note, 3.0f, "1/32 T" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(text.field(c.format, c.value), c.opensWith) << nameOf(c.format) << " " << c.value;
}

// In each case here, shows is true exactly when the text equals the display or the field of the
// value. 9999 ms displays as "10.00 s" and 123 degrees opens as "123", but "50" is neither for 50
// percent.
TEST_F(ValueTexts, TextShownForAValueStandsForItEvenWithFewerDigits)
{
    struct Case
    {
        Format format;
        const char* text;
        float value;
        bool shows;
    };
    const Case cases[] = {
        { Format::time, "1.23 s", 1234.0f, true }, { Format::time, "10.00 s", 9999.0f, true },
        { Format::time, "1.00 s", 1000.0f, true }, { Format::time, "1.24 s", 1234.0f, false },
        { Format::angle, "123", 123.0f, true },    { Format::angle, "123 deg", 123.0f, true },
        { Format::angle, "124", 123.0f, false },   { Format::percent, "50.00 %", 50.0f, true },
        { Format::percent, "50", 50.0f, false },   { Format::note, "1/8", 10.0f, true },
        { Format::note, "1/4", 10.0f, false },     { Format::decibel, "0 dB", 0.0f, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ(text.shows(c.format, c.text, c.value), c.shows) << nameOf(c.format) << " \"" << c.text << "\"";
}

TEST_F(ValueTexts, TypedTextReadsAsTheNumberItStartsWithOrZero)
{
    struct Case
    {
        Format format;
        const char* typed;
        float value;
    };
    // Not clamped: the parameter does that when the value is written.
    const Case cases[] = {
        { Format::percent, "75", 75.0f },   { Format::percent, "150", 150.0f },       { Format::percent, "abc", 0.0f },
        { Format::percent, "-3", -3.0f },   { Format::percent, "12.345 %", 12.345f }, { Format::percent, "", 0.0f },
        { Format::mix, "33.33 %", 33.33f }, { Format::decibel, "-7.25 dB", -7.25f },  { Format::angle, "400", 400.0f },
        { Format::angle, "-20", -20.0f },   { Format::angle, "90.4", 90.4f },         { Format::angle, "abc", 0.0f },
    };

    for (const auto& c : cases)
    {
        // ASSERT rather than EXPECT, so a missing value stops the test before it is dereferenced.
        const auto value = text.parse(c.format, c.typed);
        ASSERT_TRUE(value.has_value()) << c.typed;
        EXPECT_FLOAT_EQ(*value, c.value) << nameOf(c.format) << " \"" << c.typed << "\"";
    }
}

// A number followed by s or S, with or without a space, is read as seconds and scaled by 1000, so
// "1.5 s" gives 1500. Anything else, including "ms", stays milliseconds. Text with no leading
// number reads as 0 either way.
TEST_F(ValueTexts, TypedTimeIsMillisecondsUnlessANumberIsFollowedBySeconds)
{
    struct Case
    {
        const char* typed;
        float ms;
    };
    const Case cases[] = {
        { "500", 500.0f },    { "750 ms", 750.0f },  { "1.5 s", 1500.0f },  { "2s", 2000.0f },
        { "2.5 S", 2500.0f }, { "1.5 ms", 1.5f },    { "20000", 20000.0f }, { "20 s", 20000.0f },
        { " 3 s ", 3000.0f }, { "1.23 s", 1230.0f }, { "abc", 0.0f },       { "abc s", 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto value = text.parse(Format::time, c.typed);
        ASSERT_TRUE(value.has_value()) << c.typed;
        EXPECT_FLOAT_EQ(*value, c.ms) << "\"" << c.typed << "\"";
        // The static typedMilliseconds must agree with parse for the time format on every input.
        EXPECT_FLOAT_EQ(ValueText::typedMilliseconds(c.typed), c.ms) << "\"" << c.typed << "\"";
    }
}

// Unlike the other formats, a note must match a label character for character: a trailing space,
// lower case or the bare index gives nullopt rather than a fallback of 0.
TEST_F(ValueTexts, TypedNoteMustNameANoteValueExactly)
{
    struct Case
    {
        const char* typed;
        std::optional<float> index;
    };
    const Case cases[] = {
        { "1/4", 13.0f },         { "8 BARS", 21.0f },       { "1/64 T", 0.0f },
        { "1/4 ", std::nullopt }, { "1 bar", std::nullopt }, { "8 bars", std::nullopt },
        { "13", std::nullopt },   { "", std::nullopt },      { "SPEED", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ(text.parse(Format::note, c.typed), c.index) << "\"" << c.typed << "\"";
}

// Each of these strings must still parse to some value, but never NaN, in every format that reads
// numbers; note is not in the list. Only NaN is checked, not infinities.
TEST_F(ValueTexts, NoTypedTextReadsAsNotANumber)
{
    for (const auto format : { Format::angle, Format::percent, Format::mix, Format::decibel, Format::time })
        for (const auto* typed : { "nan", "NaN", "-nan", "nan s", "inf", "-inf", "1e999", "1e999 s", "0x1p3", "--1" })
        {
            const auto value = text.parse(format, typed);
            ASSERT_TRUE(value.has_value());
            EXPECT_FALSE(std::isnan(*value)) << nameOf(format) << " \"" << typed << "\"";
        }
}
} // namespace

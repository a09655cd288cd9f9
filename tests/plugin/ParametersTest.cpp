/*
 * Checks the processor's eighteen parameters as a host sees them: their order, IDs, names, ranges,
 * skews, defaults and default texts, the JUCE class each one is built as, the note-value choices,
 * how values print, the free speed's skew, and that switching sync leaves both speed values alone.
 * A fixture makes one processor per test and reaches each parameter by its index in getParameters,
 * so every test starts from the defaults.
 */
#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row of the expected table, in host order; id and name are references, so the rows hold the
// strings they are built from rather than copies of them.
struct ExpectedParameter
{
    const juce::String& id;
    const juce::String& name;
    // A skew of 1 is a linear range, and defaultValue is in the parameter's own units, not 0 to 1.
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
};

class ParameterSet : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;

    // Returns the parameter at a host index as a ranged one, the type that carries the
    // normalisable range and the text conversions the tests use.
    juce::RangedAudioParameter& param(int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    }
};

TEST_F(ParameterSet, TheDesignsTenThenTheLaterOnesInHostOrderWithTheirRangesAndDefaults)
{
    // Row order is the expected host order; the note-value default of 10 prints "1/8", the
    // eleventh of the choices listed in a later test.
    const ExpectedParameter expected[] = {
        { angleID, angleName, 0, 360, 1, 1, 45, "45" },
        { speedBpmID, speedBpmName, 0, 21, 1, 1, 10, "1/8" },
        { speedFreeID, speedFreeName, 200, 10000, 1, 0.4f, 1000, "1000" },
        { speedSyncID, speedSyncName, 0, 1, 1, 1, 1, "On" },
        { volID, volName, 0, 100, 0.01f, 1, 50, "50.00" },
        { pitchID, pitchName, 0, 100, 0.01f, 1, 50, "50.00" },
        { verbID, verbName, 0, 100, 0.01f, 1, 50, "50.00" },
        { inputID, inputName, -12, 12, 0.01f, 1, 0, "0.00" },
        { mixID, mixName, 0, 100, 0.01f, 1, 100, "100.00" },
        { outputID, outputName, -12, 12, 0.01f, 1, 0, "0.00" },
        { startID, startName, 0, 2, 1, 1, 0, "Loop" },
        { flyID, flyName, 0, 1, 1, 1, 0, "Off" },
        { triggerID, triggerName, 0, 1, 1, 1, 0, "MIDI/Fly" },
        { thresholdID, thresholdName, -60, 0, 0.1f, 1, -24, "-24.0" },
        { distanceID, distanceName, 2, 100, 0.1f, 0.5f, 25, "25.0" },
        { heightID, heightName, 0, 90, 1, 1, 0, "0" },
        { pathID, pathName, 0, 1, 1, 1, 0, "Line" },
        { spaceID, spaceName, 0, 1, 1, 1, 0, "Stereo" },
    };

    // The count is checked first so that expected[i] and param(i) stay within the 18 rows.
    ASSERT_EQ(processor.getParameters().size(), 18);

    for (int i = 0; i < 18; ++i)
    {
        const auto& e = expected[i];
        auto& p = param(i);
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(p.getParameterID(), e.id);
        EXPECT_EQ(p.getName(64), e.name);
        EXPECT_EQ(p.getVersionHint(), 1);
        EXPECT_TRUE(p.isAutomatable());
        EXPECT_FALSE(p.isMetaParameter());
        EXPECT_EQ(p.getLabel(), juce::String());
        EXPECT_EQ(&p, processor.apvts.getParameter(e.id));

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, e.start);
        EXPECT_FLOAT_EQ(range.end, e.end);
        EXPECT_FLOAT_EQ(range.interval, e.interval);
        EXPECT_FLOAT_EQ(range.skew, e.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // The default is stored from 0 to 1; converting it back through the range gives units, so
        // Mix's stored 1.0 reads 100.
        EXPECT_FLOAT_EQ(p.convertFrom0to1(p.getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ(flyvane::test::parameterValue(processor, e.id), e.defaultValue);
        // The text shows as many decimals as the interval has: 0.01 gives "50.00", 0.1 gives
        // "-24.0" and 1 gives "45".
        EXPECT_EQ(p.getCurrentValueAsText(), e.defaultText);
    }
}

TEST_F(ParameterSet, ParameterKindsFollowTheirRole)
{
    // Five choices, two bools and the eleven floats below cover all 18 indices.
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&param(1)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(&param(3)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&param(10)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(&param(11)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&param(12)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&param(16)), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&param(17)), nullptr);

    for (const auto index : { 0, 2, 4, 5, 6, 7, 8, 9, 13, 14, 15 })
        EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(&param(index)), nullptr) << index;

    // No parameter doubles as the bypass.
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST_F(ParameterSet, NoteValueChoicesRunFromTripletSixtyFourthToEightBars)
{
    const auto& choice = dynamic_cast<juce::AudioParameterChoice&>(param(1));
    const juce::StringArray expected { "1/64 T", "1/64",  "1/64 D", "1/32 T", "1/32",   "1/32 D", "1/16 T", "1/16",
                                       "1/16 D", "1/8 T", "1/8",    "1/8 D",  "1/4 T",  "1/4",    "1/4 D",  "1/2 T",
                                       "1/2",    "1/2 D", "1 BAR",  "2 BARS", "4 BARS", "8 BARS" };
    EXPECT_EQ(choice.choices, expected);
    // The step count equals the 22 choices, and index 10 is "1/8".
    EXPECT_EQ(static_cast<const juce::AudioProcessorParameter&>(choice).getNumSteps(), 22);
    EXPECT_EQ(choice.getIndex(), 10);
}

TEST_F(ParameterSet, ValueTextsShowTheIntervalsDecimals)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Each value goes to 0 to 1 and back to text; -3.5 on Input's -12 to 12 range becomes about
    // 0.354 and prints "-3.50".
    const Case cases[] = { { 0, 45, "45" },    { 0, 359, "359" },     { 2, 1000, "1000" }, { 4, 50, "50.00" },
                           { 4, 0, "0.00" },   { 7, -3.5f, "-3.50" }, { 1, 0, "1/64 T" },  { 1, 21, "8 BARS" },
                           { 3, 0, "Off" },    { 10, 1, "Bars" },     { 10, 2, "Cue" },    { 11, 1, "On" },
                           { 12, 1, "Audio" }, { 13, -60, "-60.0" },  { 14, 2, "2.0" },    { 15, 90, "90" },
                           { 16, 1, "Orbit" }, { 17, 1, "Binaural" } };

    for (const auto& c : cases)
    {
        auto& p = param(c.index);
        EXPECT_EQ(p.getText(p.convertTo0to1(c.value), 64), c.text) << p.getParameterID();
    }
}

TEST_F(ParameterSet, FreeSpeedIsSkewedTowardShortPasses)
{
    auto& p = param(2);
    // With skew 0.4 on 200 to 10000, half travel gives 200 + 9800 × 0.5^2.5 ≈ 1932, and 1000 gives
    // (800 / 9800)^0.4 ≈ 0.367.
    EXPECT_NEAR(p.convertFrom0to1(0.5f), 1932.0f, 1.0f);
    EXPECT_NEAR(p.convertTo0to1(1000.0f), 0.367f, 0.001f);
}

TEST_F(ParameterSet, SwitchingSyncKeepsBothSpeedValues)
{
    // Both speeds are moved off their defaults, so a reset by the sync switch would show.
    flyvane::test::setParameter(processor, speedFreeID, 2500.0f);
    flyvane::test::setParameter(processor, speedBpmID, 13.0f);

    for (const auto sync : { 0.0f, 1.0f, 0.0f })
    {
        // The bool takes 0 or 1 as its normalised value: Off, On, then Off again.
        param(3).setValueNotifyingHost(sync);
        EXPECT_FLOAT_EQ(flyvane::test::parameterValue(processor, speedFreeID), 2500.0f);
        EXPECT_FLOAT_EQ(flyvane::test::parameterValue(processor, speedBpmID), 13.0f);
    }
}
} // namespace

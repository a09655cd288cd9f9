/*
 * Tests that the processor's saved state round-trips and that restoring damaged, odd or hostile
 * state blocks never leaves a parameter out of range. Helpers build blocks by hand in the same
 * frame the processor writes: a magic number, a length, the XML text and a trailing zero byte.
 * Each StatePersistence test owns one processor, sets parameters, then saves or restores through
 * getStateInformation and setStateInformation and reads the values back. The fuzz tests replay
 * stored inputs, and the FuzzCorpus test can also write the starting states from which the fuzzer
 * begins.
 */
#include "ParameterChecks.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Values = flyvane::test::PlainValues;

// Prepended to every hand-built document so that it matches the text the processor saves; the
// trailing space is part of that text.
const juce::String declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

// A value for every parameter that differs from its default. (A function: the ID constants live in
// another file and are not yet built while this file's globals are.)
Values changedValues()
{
    // Values are plain, not normalised. Some of them are snapped when they are set, so tests
    // compare against snapToLegalValue of these rather than the literals.
    return { { angleID, 200.0f },     { speedBpmID, 3.0f }, { speedFreeID, 2500.0f }, { speedSyncID, 0.0f },
             { volID, 12.34f },       { pitchID, 77.5f },   { verbID, 3.21f },        { inputID, -6.5f },
             { mixID, 42.42f },       { outputID, 7.25f },  { startID, 2.0f },        { triggerID, 1.0f },
             { thresholdID, -41.5f }, { distanceID, 8.5f }, { heightID, 30.0f },      { pathID, 1.0f },
             { spaceID, 1.0f } };
}

// A block framed as AudioProcessor::copyXmlToBinary frames it. Documents are built as bytes, so
// that they can hold bytes that are not UTF-8.
juce::MemoryBlock blockWithLength(const std::string& text, int lengthField)
{
    // The stream writes ints little-endian, so the first four bytes come out as 0x56 0x43 0x32
    // 0x21, which the first test checks against a real save.
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    // Taken as given rather than computed, so tests can state a zero, negative or too-large
    // length.
    out.writeInt(lengthField);
    out.write(text.data(), text.size());
    // The trailing zero makes the total size 8 + text size + 1, which is the layout textOfBlock
    // and the length check in the first test rely on.
    out.writeByte(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockFromText(const std::string& text)
{
    return blockWithLength(text, static_cast<int>(text.size()));
}

juce::MemoryBlock blockFromText(const juce::String& text)
{
    return blockFromText(text.toStdString());
}

juce::String textOfBlock(const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the trailing zero. A 100-byte text in a 109-byte block
    // gives 109 - 9 = 100 characters. It assumes the block is framed and at least 9 bytes long.
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, static_cast<int>(block.getSize()) - 9);
}

std::string param(const juce::String& id, const std::string& value)
{
    return "<PARAM id=\"" + id.toStdString() + "\" value=\"" + value + "\"/>";
}

std::string stateDocument(const std::string& children, const std::string& root = "PARAMETERS")
{
    return declaration.toStdString() + "<" + root + ">" + children + "</" + root + ">";
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    // Reserves once, because callers repeat a tag up to a million times.
    result.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Each test gets a fresh processor. The ScopedJuceInitialiser_GUI member is declared first, so it
// is constructed before the processor and destroyed after it.
class StatePersistence : public ::testing::Test
{
protected:
    float value(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    void setValue(const juce::String& id, float plain)
    {
        flyvane::test::setParameter(processor, id, plain);
    }

    void setValues(const Values& values)
    {
        flyvane::test::setParameters(processor, values);
    }

    Values currentValues() const
    {
        return flyvane::test::parameterValues(processor);
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    void restore(const juce::MemoryBlock& block)
    {
        // The size is narrowed to int because setStateInformation takes an int size.
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    void restoreText(const std::string& text)
    {
        restore(blockFromText(text));
    }

    void expectSane()
    {
        // Joins the names of any out-of-range parameters, so a failure lists them instead of only
        // reporting false.
        EXPECT_EQ(flyvane::test::parametersOutOfRange(processor).joinIntoString(", "), juce::String());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
};

TEST_F(StatePersistence, FreshInstanceSavesTheFrameworkBlockWithTheDefaultsInIdOrder)
{
    const auto block = save();
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    // A block needs more than 9 bytes, that is the header plus the zero, to hold any text, and the
    // reads below index into it.
    ASSERT_GT(block.getSize(), 9u);

    const juce::uint8 magic[] = { 0x56, 0x43, 0x32, 0x21 };
    EXPECT_EQ(std::memcmp(bytes, magic, 4), 0);

    // The length field covers the text only. With the 8-byte header and the closing zero it must
    // equal size - 9, and the byte at 8 + n must be that zero.
    const auto n = juce::ByteOrder::littleEndianInt(bytes + 4);
    EXPECT_EQ(n, block.getSize() - 9);
    EXPECT_EQ(bytes[8 + n], 0);

    // Parameters appear sorted by ID rather than in host order, each with one decimal, under a
    // root that carries a preset attribute.
    EXPECT_EQ(textOfBlock(block).toStdString(),
              declaration.toStdString() + "<PARAMETERS preset=\"Default\">" + param("angle", "45.0") +
                  param("distance", "25.0") + param("fly", "0.0") + param("height", "0.0") + param("input", "0.0") +
                  param("mix", "100.0") + param("output", "0.0") + param("path", "0.0") + param("pitch", "50.0") +
                  param("space", "0.0") + param("speedBpm", "10.0") + param("speedFree", "1000.0") +
                  param("speedSync", "1.0") + param("start", "0.0") + param("threshold", "-24.0") +
                  param("trigger", "0.0") + param("verb", "50.0") + param("vol", "50.0") + "</PARAMETERS>");
}

TEST_F(StatePersistence, RestoringASavedBlockBringsBackAllTenAndTheEngineFollows)
{
    setValues(changedValues());
    const auto saved = save();

    // Moving every parameter to 0.9 of its range first ensures that each expected value below can
    // only come from the restore.
    for (const auto& id : flyvane::parameterIDs())
        setValue(id, processor.apvts.getParameter(id)->convertFrom0to1(0.9f));

    restore(saved);

    // The restored value is compared with the snapped one because a parameter with a step keeps
    // only a legal value.
    for (const auto& [id, expected] : changedValues())
        EXPECT_FLOAT_EQ(value(id), processor.apvts.getParameter(id)->getNormalisableRange().snapToLegalValue(expected))
            << id;

    // The engine's settings are read after the restore to show that the restore reaches the
    // processor's settings and not only the parameter tree.
    EXPECT_FLOAT_EQ(processor.settings().angle, value(angleID));
    // speedBpm was saved as 3.0, and the settings carry it as note value 3.
    EXPECT_EQ(processor.settings().noteValue, 3);
    EXPECT_FLOAT_EQ(processor.settings().speedFree, value(speedFreeID));
    EXPECT_FALSE(processor.settings().speedSync);
    EXPECT_FLOAT_EQ(processor.settings().vol, value(volID));
    EXPECT_FLOAT_EQ(processor.settings().pitch, value(pitchID));
    EXPECT_FLOAT_EQ(processor.settings().verb, value(verbID));
    EXPECT_FLOAT_EQ(processor.settings().input, value(inputID));
    EXPECT_FLOAT_EQ(processor.settings().mix, value(mixID));
    EXPECT_FLOAT_EQ(processor.settings().output, value(outputID));
}

TEST_F(StatePersistence, AcceptsTheRootTagInAnyCaseAndIgnoresOtherRoots)
{
    const struct
    {
        const char* root;
        bool accepted;
    } cases[] = {
        { "PARAMETERS", true }, { "parameters", true }, { "Parameters", true },    { "PARAMETER", false },
        { "PARAM", false },     { "STATE", false },     { "x:PARAMETERS", false },
    };

    for (const auto& c : cases)
    {
        // Reset before each case: an accepted root moves angle to 7, a rejected one leaves the 100
        // in place.
        setValue(angleID, 100.0f);
        restoreText(stateDocument(param(angleID, "7"), c.root));
        EXPECT_EQ(value(angleID), c.accepted ? 7.0f : 100.0f) << c.root;
    }
}

TEST_F(StatePersistence, DamagedBlocksChangeNothing)
{
    setValues(changedValues());
    const auto good = save();
    const auto before = currentValues();
    // The tree's XML is captured too, because a rejected block must not add unknown children or
    // attributes even when the parameter values stay the same.
    const auto treeBefore = processor.apvts.copyState().toXmlString();

    // Reversing the four magic bytes gives the magic in the other byte order, which must not be
    // read as a match.
    auto swappedMagic = good;
    std::swap(swappedMagic[0], swappedMagic[3]);
    std::swap(swappedMagic[1], swappedMagic[2]);

    const auto otherValues = param(angleID, "3") + param(mixID, "4");
    auto truncated = blockFromText(stateDocument(otherValues));
    // Dropping 10 bytes removes the trailing zero and the last 9 characters, "RAMETERS>", leaving
    // "</PA" while the length field still names the whole text.
    truncated.setSize(truncated.getSize() - 10);

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "nothing", {} },
        { "eight bytes", juce::MemoryBlock(good.getData(), 8) },
        { "the magic's bytes swapped", swappedMagic },
        { "a length of zero", blockWithLength(stateDocument(otherValues), 0) },
        { "a negative length", blockWithLength(stateDocument(otherValues), -1) },
        { "the most negative length", blockWithLength(stateDocument(otherValues), INT_MIN) },
        { "text cut short", truncated },
        { "an empty text", blockFromText(std::string()) },
        { "text that is not XML", blockFromText(std::string("angle=3 mix=4")) },
        { "an unclosed root", blockFromText(declaration.toStdString() + "<PARAMETERS>" + otherValues) },
        { "an unquoted attribute", blockFromText(stateDocument("<PARAM id=angle value=3/>")) },
        { "a root that is not PARAMETERS", blockFromText(stateDocument(otherValues, "PRESET")) },
        { "a document type with entities",
          blockFromText("<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]><PARAMETERS>&a;" + otherValues + "</PARAMETERS>") },
        { "a document type before the root",
          blockFromText("<!-- c --><!DOCTYPE PARAMETERS><PARAMETERS>" + otherValues + "</PARAMETERS>") },
        { "a reference that names elements", blockFromText(stateDocument("&<PARAM id=\"angle\" value=\"3\"/>;")) },
        { "a processing instruction inside the root, then text",
          blockFromText(stateDocument("<?pi x?>text" + otherValues)) },
        { "a declaration inside the root", blockFromText(stateDocument("<?xml version=\"1.0\"?>" + otherValues)) },
        { "a reference to an undeclared entity", blockFromText(stateDocument("&a;" + otherValues)) },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same state, because none of them may change it. A case that
        // did would also fail every case after it.
        processor.setStateInformation(c.block.getData(), static_cast<int>(c.block.getSize()));
        EXPECT_EQ(currentValues(), before) << c.what;
        EXPECT_EQ(processor.apvts.copyState().toXmlString(), treeBefore) << c.what;
    }

    // A null pointer with a positive size must be refused without being read.
    processor.setStateInformation(nullptr, 100);
    EXPECT_EQ(currentValues(), before);
}

TEST_F(StatePersistence, AnOverstatedLengthStillRestores)
{
    setValues(changedValues());
    const auto saved = save();
    setValue(angleID, 1.0f);

    auto overstated = saved;
    // Read from the unchanged copy so that the new length is the true length plus 1000.
    const auto* lengthField = static_cast<const char*>(saved.getData()) + 4;
    // swapIfBigEndian keeps the written bytes little-endian on any host, matching how the frame
    // stores its length.
    const auto overstatedLength =
        juce::ByteOrder::swapIfBigEndian(juce::ByteOrder::littleEndianInt(lengthField) + 1000);
    // Overwrites bytes 4 to 7, the length field, and leaves the text and its zero as saved.
    overstated.copyFrom(&overstatedLength, 4, 4);

    restore(overstated);
    EXPECT_EQ(value(angleID), 200.0f);
}

TEST_F(StatePersistence, AMissingChildKeepsItsValueAndIsAppended)
{
    setValue(mixID, 30.0f);

    // Every parameter but "mix", in reverse host order.
    std::string children;
    // Reverse order shows that restored children keep the document's order rather than being
    // resorted.
    for (auto id = flyvane::parameterIDs().rbegin(); id != flyvane::parameterIDs().rend(); ++id)
        if (*id != mixID)
            children += param(*id, "1");

    restoreText(stateDocument(children));

    EXPECT_EQ(value(mixID), 30.0f);
    EXPECT_EQ(value(angleID), 1.0f);

    const auto state = processor.apvts.copyState();
    // Seventeen children come from the document, and the eighteenth is "mix", appended after them
    // with its kept value of 30.
    ASSERT_EQ(state.getNumChildren(), 18);
    EXPECT_EQ(state.getChild(0).getProperty("id").toString(), spaceID);
    EXPECT_EQ(state.getChild(6).getProperty("id").toString(), flyID);
    EXPECT_EQ(state.getChild(8).getProperty("id").toString(), outputID);
    // Because the order is reversed, the first parameter ID, angle, sits at index 16, the last
    // position before the appended "mix".
    EXPECT_EQ(state.getChild(16).getProperty("id").toString(), angleID);
    EXPECT_EQ(state.getChild(17).getType().toString(), "PARAM");
    EXPECT_EQ(state.getChild(17).getProperty("id").toString(), mixID);
    EXPECT_EQ(static_cast<float>(state.getChild(17).getProperty("value")), 30.0f);

    // A state that lacks every parameter leaves every parameter of the design alone; those added
    // later take their defaults, as in a project saved before they existed.
    setValues(changedValues());
    auto expected = currentValues();
    // Parameters outside the original design are expected at their defaults, not at the changed
    // values set just above.
    expected[startID] = 0.0f;
    expected[triggerID] = 0.0f;
    expected[thresholdID] = -24.0f;
    expected[distanceID] = 25.0f;
    expected[heightID] = 0.0f;
    expected[pathID] = 0.0f;
    expected[spaceID] = 0.0f;
    // A root with no children at all.
    restoreText(stateDocument(""));
    EXPECT_EQ(currentValues(), expected);
}

// A project saved before "start" and "fly" existed sounds as it did: they take their defaults,
// whatever they were set to before the restore.
TEST_F(StatePersistence, AStateFromBeforeStartAndFlyExistedGivesThemTheirDefaults)
{
    std::string children;
    for (const auto& id : flyvane::parameterIDs())
        if (!flyvane::isLaterParameter(id))
            children += param(id, id == volID ? "20" : "1");

    // Set away from its default so that the check below shows the restore reset it to 0.
    setValue(startID, 2.0f);
    restoreText(stateDocument(children));

    EXPECT_EQ(value(startID), 0.0f);
    EXPECT_EQ(value(flyID), 0.0f);
    EXPECT_EQ(value(volID), 20.0f);
}

// "fly" is a trigger: a saved state never holds it down, and restoring one never presses it.
TEST_F(StatePersistence, FlyIsNeverSavedOnAndNeverRestoredOn)
{
    setValue(flyID, 1.0f);
    // Fly is pressed when saved but written as 0.0.
    EXPECT_TRUE(textOfBlock(save()).contains(juce::String(param("fly", "0.0"))));

    setValue(flyID, 0.0f);
    // Start in the same document is applied, which shows that only fly's value is refused and not
    // the whole document.
    restoreText(stateDocument(param(flyID, "1") + param(startID, "2")));
    EXPECT_EQ(value(flyID), 0.0f);
    EXPECT_EQ(value(startID), 2.0f);
}

TEST_F(StatePersistence, RestoredValuesAreFittedToTheirParameter)
{
    const struct
    {
        juce::String id;
        std::string child;
        float expected;
    } cases[] = {
        { angleID, param(angleID, "400"), 360.0f },       { angleID, param(angleID, "-20"), 0.0f },
        { angleID, param(angleID, "12.6"), 13.0f },       { speedBpmID, param(speedBpmID, "10.4"), 10.0f },
        { speedBpmID, param(speedBpmID, "99"), 21.0f },   { speedSyncID, param(speedSyncID, "0.4"), 0.0f },
        { speedSyncID, param(speedSyncID, "0.6"), 1.0f }, { speedFreeID, param(speedFreeID, "50"), 200.0f },
        { volID, "<PARAM id=\"vol\"/>", 50.0f },          { volID, param(volID, "1e38"), 100.0f },
        { inputID, param(inputID, "-1e38"), -12.0f },     { mixID, param(mixID, " 12.5 "), 12.5f },
        { mixID, param(mixID, "12.5abc"), 12.5f },        { mixID, param(mixID, "+.5e0001"), 5.0f },
        { mixID, param(mixID, "1e-9999"), 0.0f },         { mixID, param(mixID, "1e+"), 1.0f },
    };

    for (const auto& c : cases)
    {
        // Starting at 0.9 of the range means a value that counted as missing would show as 0.9,
        // not the expected value.
        setValue(c.id, processor.apvts.getParameter(c.id)->convertFrom0to1(0.9f));
        restoreText(stateDocument(c.child));
        EXPECT_FLOAT_EQ(value(c.id), c.expected) << c.child;
        expectSane();
    }
}

// The framework would read "nan" as NaN, the infinities as the range's ends and "" or "abc" as 0.
TEST_F(StatePersistence, AValueThatIsNotAFiniteNumberCountsAsMissing)
{
    // These inputs cover NaN, infinities, magnitudes beyond float, huge exponents, empty or blank
    // text and text with no digits.
    const char* values[] = { "nan",           "NaN", "-nan", "inf", "-inf", "Infinity", "1e39", "-1e39",
                             "1e400",         "",    "   ",  "abc", "-",    ".",        "e5",   "3.e1000000038146973",
                             "1e-99999999999" };

    for (const auto* text : values)
    {
        for (const auto& id : flyvane::parameterIDs())
        {
            auto* parameter = processor.apvts.getParameter(id);
            setValue(id, parameter->convertFrom0to1(0.9f));
            restoreText(stateDocument(param(id, text)));
            // getDefaultValue is normalised, so it is converted to plain before the comparison.
            EXPECT_FLOAT_EQ(value(id), parameter->convertFrom0to1(parameter->getDefaultValue()))
                << id << " = \"" << text << "\"";
            expectSane();
        }
    }

    // Only the first of two "value" attributes counts, as the framework reads the first.
    setValue(volID, 10.0f);
    // With two value attributes, the first decides even when it is NaN; the second is not used as
    // a fallback.
    restoreText(stateDocument("<PARAM id=\"vol\" value=\"nan\" value=\"20\"/>"));
    EXPECT_EQ(value(volID), 20.0f);
    restoreText(stateDocument("<PARAM id=\"vol\" value=\"30\" value=\"nan\"/>"));
    EXPECT_EQ(value(volID), 30.0f);
}

TEST_F(StatePersistence, AChildNamingNoParameterSurvivesTheNextSaveUnchanged)
{
    // Unknown IDs, an extra attribute, a NaN on an unknown ID and a nested non-PARAM element must
    // all be written back exactly as they came.
    const std::string unknown = "<PARAM id=\"future\" value=\"3.5\" extra=\"x\"/>";
    const auto unknownNan = param("later", "nan");
    const std::string nested = "<GROUP id=\"g\"><PARAM id=\"inner\" value=\"1\"/></GROUP>";
    restoreText(stateDocument(unknown + param(angleID, "9") + unknownNan + nested));

    const auto saved = textOfBlock(save());
    EXPECT_TRUE(saved.contains(juce::String(unknown))) << saved;
    EXPECT_TRUE(saved.contains(juce::String(unknownNan))) << saved;
    EXPECT_TRUE(saved.contains(juce::String(nested))) << saved;
    // The known child among them is still applied.
    EXPECT_EQ(value(angleID), 9.0f);
}

TEST_F(StatePersistence, OddDocumentsRestoreWithoutHarm)
{
    // Bytes that do not form valid UTF-8 sequences.
    const std::string invalidUtf8 = "\xff\xfe\xc3(\xa0\xa1\xf0\x28\x8c\xbc\xf4";

    const struct
    {
        const char* what;
        std::string text;
        float angle; // what "angle" holds afterwards; it starts at 100
    } cases[] = {
        { "duplicate ids, the last wins", stateDocument(param(angleID, "1") + param(angleID, "2")), 2.0f },
        { "empty ids", stateDocument(param("", "5") + "<PARAM id=\"\"/>" + param(angleID, "3")), 3.0f },
        { "no ids", stateDocument("<PARAM value=\"5\"/><PARAM/>"), 100.0f },
        { "bytes that are not UTF-8 in values",
          stateDocument(param(angleID, invalidUtf8) + param(volID, "7" + invalidUtf8)), 45.0f },
        { "comments and CDATA",
          stateDocument("<!-- x --><![CDATA[<PARAM id=\"angle\" value=\"9\"/>]]>" + param(angleID, "6")), 6.0f },
        // No build ever wrote text into a state: text, even a byte that is not UTF-8, makes the
        // document none.
        { "bytes that are not UTF-8 in the text", stateDocument(invalidUtf8 + param(angleID, "4")), 100.0f },
        { "text", stateDocument("hello" + param(angleID, "6")), 100.0f },
        { "character references", stateDocument(param(angleID, "&#49;&#x32;")), 12.0f },
        // References to no character leave no number: the value counts as missing.
        { "a reference to character 0", stateDocument(param(angleID, "&#0;")), 45.0f },
        { "a reference to a surrogate", stateDocument(param(angleID, "&#xd800;")), 45.0f },
        { "an entity of no document type", stateDocument(param(angleID, "&a;")), 45.0f },
        { "text after the root", stateDocument(param(angleID, "8")) + "<junk", 8.0f },
    };

    for (const auto& c : cases)
    {
        setValue(angleID, 100.0f);
        restoreText(c.text);
        EXPECT_FLOAT_EQ(value(angleID), c.angle) << c.what;
        expectSane();

        // Whatever was restored saves and restores again.
        const auto again = save();
        restore(again);
        EXPECT_FLOAT_EQ(value(angleID), c.angle) << c.what;
    }
}

TEST_F(StatePersistence, AHundredThousandChildrenRestore)
{
    std::string children;
    // Cycles through the first ten IDs, so each appears 10,000 times with values 0 to 96.
    for (int i = 0; i < 100000; ++i)
        children += param(flyvane::parameterIDs()[static_cast<size_t>(i % 10)], std::to_string(i % 97));

    restoreText(stateDocument(children));

    // The last child for "output" (index 9) is i = 99999, which stores 99999 % 97 = 89, clamped to 12.
    EXPECT_EQ(value(outputID), 12.0f);
    // The last angle child is i = 99990, and 99990 % 97 = 80, which lies inside angle's range.
    EXPECT_EQ(value(angleID), static_cast<float>(99990 % 97));
    expectSane();
    // The parameters added after the design's ten, which the children never name, are appended.
    EXPECT_EQ(processor.apvts.copyState().getNumChildren(), 100008);
}

TEST_F(StatePersistence, DeeplyNestedDocumentsAreIgnored)
{
    // Wraps inner in levels pairs of "<a>" and "</a>".
    const auto nestedIn = [](int levels, const std::string& inner)
    { return repeated("<a>", levels) + inner + repeated("</a>", levels); };

    setValue(angleID, 100.0f);

    // Nesting that a future version might store is kept...
    restoreText(stateDocument(param(angleID, "5") + nestedIn(20, "")));
    EXPECT_EQ(value(angleID), 5.0f);
    // The empty innermost element saves back in self-closed form, so 20 levels appear as 19 open
    // tags around "<a/>".
    const auto kept = repeated("<a>", 19) + "<a/>" + repeated("</a>", 19);
    EXPECT_TRUE(textOfBlock(save()).contains(juce::String(kept))) << textOfBlock(save());

    // ...but a document nested deeper than any state would overflow the reader's stack.
    for (const auto levels : { 100, 100000, 1000000 })
    {
        setValue(angleID, 100.0f);
        restoreText(stateDocument(param(angleID, "5") + nestedIn(levels, "")));
        // Open tags that never close.
        restoreText(stateDocument(param(angleID, "6") + repeated("<a>", levels)));
        // The "/>" inside the quoted attribute would fool a scan that treats "/>" as a closing
        // tag, yet each such tag opens a level.
        restoreText(stateDocument(param(angleID, "7") + repeated("<a/><a x='/>'>", levels)));
        // Entities of a document type are read as elements, out of sight of any scan of the text.
        restoreText("<!DOCTYPE p [<!ENTITY a \"" + repeated("<a>", levels) + "\">]>" +
                    stateDocument(param(angleID, "8") + "&a;"));
        EXPECT_EQ(value(angleID), 100.0f) << levels;
    }
}

// Every input in the fuzzer's corpus and every crash it ever found, on every run.
TEST(StateFuzzInputs, ReplayWithEveryParameterFiniteAndInRange)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto count = 0;

    // The two folders are given by build definitions.
    for (const auto* dir : { FLYVANE_FUZZ_CORPUS_DIR, FLYVANE_FUZZ_CRASHES_DIR })
    {
        for (const auto& entry : juce::RangedDirectoryIterator(juce::File(dir), false, "*", juce::File::findFiles))
        {
            // Hidden files such as placeholders are not inputs.
            if (entry.getFile().getFileName().startsWithChar('.'))
                continue;

            juce::MemoryBlock input;
            ASSERT_TRUE(entry.getFile().loadFileAsData(input));
            // A new processor for each input keeps one input's state from affecting the next.
            FlyvaneAudioProcessor processor;
            processor.setStateInformation(input.getData(), static_cast<int>(input.getSize()));
            EXPECT_EQ(flyvane::test::parametersOutOfRange(processor).joinIntoString(", "), juce::String())
                << entry.getFile().getFullPathName();
            ++count;
        }
    }

    // The corpus holds at least the five starting states that FuzzCorpus writes.
    EXPECT_GE(count, 5);
}

// The fuzzer starts from these states. FLYVANE_WRITE_FUZZ_CORPUS=1 writes them into the corpus folder.
class FuzzCorpus : public StatePersistence
{
protected:
    static juce::File file(const char* name)
    {
        return juce::File(FLYVANE_FUZZ_CORPUS_DIR).getChildFile(name);
    }

    // Writes five files: defaults, every parameter changed, a lower-case root, a state without mix
    // and one with an unknown ID. It leaves the processor with the changed values.
    void writeStartingStates()
    {
        const auto defaults = save();
        setValues(changedValues());
        const auto changed = save();
        const auto changedText = textOfBlock(changed);

        auto state = processor.apvts.copyState();
        // Removes the mix child from a copy of the tree, then serialises it on one line with no
        // header and adds the usual declaration.
        state.removeChild(state.getChildWithProperty("id", mixID), nullptr);
        const auto missingMix =
            blockFromText(declaration + state.toXmlString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));

        // Replaces every occurrence of "PARAMETERS>" in the saved text with lower case.
        const auto lowerCase = blockFromText(changedText.replace("PARAMETERS>", "parameters>"));
        // Inserts an unknown child just before the closing root tag.
        const auto unknownId =
            blockFromText(changedText.replace("</PARAMETERS>", juce::String(param("future", "2.5") + "</PARAMETERS>")));

        ASSERT_TRUE(file("default").replaceWithData(defaults.getData(), defaults.getSize()));
        ASSERT_TRUE(file("every-parameter-changed").replaceWithData(changed.getData(), changed.getSize()));
        ASSERT_TRUE(file("lower-case-root").replaceWithData(lowerCase.getData(), lowerCase.getSize()));
        ASSERT_TRUE(file("missing-mix").replaceWithData(missingMix.getData(), missingMix.getSize()));
        ASSERT_TRUE(file("unknown-id").replaceWithData(unknownId.getData(), unknownId.getSize()));
    }

    void restoreFile(const char* name)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE(file(name).loadFileAsData(block)) << name;
        restore(block);
    }
};

TEST_F(FuzzCorpus, StartingStatesRestoreAsTheirNamesSay)
{
    const auto defaults = currentValues();

    // Writing happens only when the variable is set, and the processor goes back to defaults so
    // the checks below start from them.
    if (std::getenv("FLYVANE_WRITE_FUZZ_CORPUS") != nullptr)
    {
        writeStartingStates();
        setValues(defaults);
    }

    // The changed values as the parameters actually hold them after snapping.
    const auto snapped = [this]
    {
        Values values;
        for (const auto& [id, plain] : changedValues())
            values[id] = processor.apvts.getParameter(id)->getNormalisableRange().snapToLegalValue(plain);
        return values;
    }();

    // The corpus was saved before "start" existed, so each restores it at its default.
    auto savedBeforeStart = snapped;
    // Fly and the other parameters outside the original design are expected at their defaults
    // after restoring the stored files.
    savedBeforeStart[startID] = 0.0f;
    savedBeforeStart[flyID] = 0.0f;
    savedBeforeStart[triggerID] = 0.0f;
    savedBeforeStart[thresholdID] = -24.0f;
    savedBeforeStart[distanceID] = 25.0f;
    savedBeforeStart[heightID] = 0.0f;
    savedBeforeStart[pathID] = 0.0f;
    savedBeforeStart[spaceID] = 0.0f;

    for (const auto* name : { "every-parameter-changed", "lower-case-root", "unknown-id" })
    {
        setValues(defaults);
        restoreFile(name);
        EXPECT_EQ(currentValues(), savedBeforeStart) << name;
    }

    // Mix is set to 1 first so the check below shows that a state without mix leaves it there.
    setValues(snapped);
    setValue(mixID, 1.0f);
    restoreFile("missing-mix");
    auto expected = savedBeforeStart;
    expected[mixID] = 1.0f;
    EXPECT_EQ(currentValues(), expected);

    // Restoring the default file must bring back the values of a fresh instance.
    restoreFile("default");
    EXPECT_EQ(currentValues(), defaults);
}
} // namespace

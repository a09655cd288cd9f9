/*
 * Tests readState, which takes a block of saved state and gives back the values it names for each
 * parameter along with the element tree they came from, or nothing at all. The tests build blocks
 * by hand as a four-byte header value, the text's length, the text and a zero byte. They also take
 * blocks from the processor's own getStateInformation. The reader is therefore checked against
 * both crafted XML and what the processor really saves.
 */
#include "StateReader.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
// blockFromText does not check the text, so malformed XML reaches the reader wrapped in a
// well-formed block.
juce::MemoryBlock blockFromText(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::optional<flyvane::SavedState> read(const juce::MemoryBlock& block)
{
    return flyvane::readState(block.getData(), block.getSize());
}

TEST(StateReader, NamesEachParameterWithTheLastValueItStoresAndCarriesTheRestAlong)
{
    const auto state = read(blockFromText("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                                          "<PARAM id=\"angle\" value=\"1\"/>"
                                          "<PARAM id=\"vol\" value=\"nan\" extra=\"x\"/>"
                                          "<PARAM id=\"future\" value=\"nan\"/>"
                                          "<GROUP><PARAM id=\"mix\" value=\"3\"/></GROUP>"
                                          "<PARAM id=\"angle\" value=\"2.5e1\"/>"
                                          "</PARAMETERS>"));
    ASSERT_TRUE(state);

    // "mix" is only named inside another element, which the parameter tree does not read.
    const std::map<juce::String, std::optional<double>> expected { { "angle", 25.0 }, { "vol", std::nullopt } };
    EXPECT_EQ(state->values, expected);

    const auto& tree = state->tree;
    EXPECT_EQ(tree.getType().toString(), "PARAMETERS");
    ASSERT_EQ(tree.getNumChildren(), 5);
    EXPECT_FALSE(tree.getChild(1).hasProperty("value")) << "a value that is not a number is dropped";
    EXPECT_EQ(tree.getChild(1)["extra"].toString(), "x");
    EXPECT_EQ(tree.getChild(2)["value"].toString(), "nan") << "a child naming no parameter is kept as stored";
    EXPECT_EQ(tree.getChild(3).getChild(0)["value"].toString(), "3");
    EXPECT_EQ(static_cast<double>(tree.getChild(4)["value"]), 25.0);
}

TEST(StateReader, ReadsBackExactlyWhatTheProcessorSaved)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    // "fly" a trigger, which saved states always hold off.
    const float plain[] = { 359.0f, 7.0f, 9999.0f, 0.0f, 0.01f,  33.33f, 99.99f, -11.99f, 42.42f,
                            7.25f,  1.0f, 0.0f,    1.0f, -41.3f, 3.3f,   77.0f,  1.0f,    1.0f };
    // Ties the list to the number of parameters, so adding a parameter breaks the build until a
    // value is added here.
    static_assert(std::size(plain) == flyvane::numParameters);
    const auto& ids = flyvane::parameterIDs();

    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* parameter = processor.apvts.getParameter(ids[i]);
        // Values go in through convertTo0to1, so the parameter's range may clamp or snap each one;
        // the check below compares against the stored raw value rather than against plain.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain[i]));
    }

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto state = read(saved);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->values.size(), ids.size());

    for (const auto& id : ids)
    {
        ASSERT_TRUE(state->values.at(id)) << id;
        // Exact float equality: the saved text must carry each value back without loss.
        EXPECT_EQ(static_cast<float>(*state->values.at(id)), processor.apvts.getRawParameterValue(id)->load()) << id;
    }
}

TEST(StateReader, FindsNothingUsableInBlocksThatAreNotStates)
{
    const auto valid = blockFromText("<PARAMETERS><PARAM id=\"angle\" value=\"3\"/></PARAMETERS>");
    ASSERT_TRUE(read(valid));

    // Each text fails on one point: it is empty, the root is unclosed, the root has another name,
    // or it holds a DOCTYPE, a processing instruction, an unterminated entity or bare text inside
    // the root.
    const char* texts[] = {
        "",
        "<PARAMETERS><PARAM id=\"angle\" value=\"3\"/>",
        "<PRESET><PARAM id=\"angle\" value=\"3\"/></PRESET>",
        "<!DOCTYPE PARAMETERS><PARAMETERS/>",
        "<PARAMETERS><?pi?></PARAMETERS>",
        "<PARAMETERS>&amp</PARAMETERS>",
        "<PARAMETERS>text</PARAMETERS>",
    };

    for (const auto* text : texts)
        EXPECT_FALSE(read(blockFromText(text))) << text;

    EXPECT_FALSE(flyvane::readState(nullptr, 100));
    // Eight bytes hold only the header value and the length, with none of the text.
    EXPECT_FALSE(flyvane::readState(valid.getData(), 8));
}
} // namespace

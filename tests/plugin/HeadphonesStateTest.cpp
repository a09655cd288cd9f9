// The headphones' equalisation in the saved state: remembered either way, and a state saved
// before the choice existed, or with a choice this build does not know, plays the set as measured.

#include "ParameterChecks.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string param(const juce::String& id, const std::string& value)
{
    return "<PARAM id=\"" + id.toStdString() + "\" value=\"" + value + "\"/>";
}

std::string stateDocument(const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>" + children + "</PARAMETERS>";
}

class HeadphonesState : public ::testing::Test
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    void restore(const juce::MemoryBlock& block)
    {
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    void restoreText(const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(text.size()));
        out.write(text.data(), text.size());
        out.writeByte(0);
        restore(out.getMemoryBlock());
    }

    static juce::String textOfBlock(const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                      static_cast<int>(block.getSize()) - 9);
    }

    float value(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
};

// Binaural output's equalisation: diffuse-field by default, remembered by the saved state either way.
TEST_F(HeadphonesState, TheHeadphonesEqualisationIsSavedAndRestored)
{
    EXPECT_EQ(processor.getHrtfEqualisation(), flyvane::Equalisation::diffuseField);

    for (const auto eq : { flyvane::Equalisation::raw, flyvane::Equalisation::diffuseField })
    {
        processor.setHrtfEqualisation(eq);
        const auto saved = save();
        processor.setHrtfEqualisation(eq == flyvane::Equalisation::raw ? flyvane::Equalisation::diffuseField
                                                                       : flyvane::Equalisation::raw);
        restore(saved);
        EXPECT_EQ(processor.getHrtfEqualisation(), eq);

        // It is the state's, not a parameter's: saved once, however often it is restored.
        EXPECT_EQ(textOfBlock(save()).indexOf("<HEADPHONES"), textOfBlock(save()).lastIndexOf("<HEADPHONES"));
    }
}

// A project saved before sets were equalised sounds as it did: the set as measured. So does a
// state whose choice is not one this build knows; of two choices, the first counts.
TEST_F(HeadphonesState, AStateWithoutAKnownEqualisationPlaysTheSetAsMeasured)
{
    const struct
    {
        std::string headphones;
        flyvane::Equalisation expected;
    } cases[] = {
        { "", flyvane::Equalisation::raw },
        { "<HEADPHONES/>", flyvane::Equalisation::raw },
        { "<HEADPHONES eq=\"loud\"/>", flyvane::Equalisation::raw },
        { "<HEADPHONES eq=\"DIFFUSEFIELD\"/>", flyvane::Equalisation::raw },
        { "<HEADPHONES eq=\"raw\"/><HEADPHONES eq=\"diffuseField\"/>", flyvane::Equalisation::raw },
        { "<HEADPHONES eq=\"diffuseField\"/><HEADPHONES eq=\"raw\"/>", flyvane::Equalisation::diffuseField },
        { "<HEADPHONES eq=\"diffuseField\"><PARAM id=\"vol\" value=\"3\"/></HEADPHONES>",
          flyvane::Equalisation::diffuseField },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.headphones);
        processor.setHrtfEqualisation(flyvane::Equalisation::diffuseField);
        restoreText(stateDocument(param(volID, "20") + c.headphones));
        EXPECT_EQ(processor.getHrtfEqualisation(), c.expected);
        EXPECT_EQ(value(volID), 20.0f);
        EXPECT_EQ(flyvane::test::parametersOutOfRange(processor).joinIntoString(", "), juce::String());
    }
}
} // namespace

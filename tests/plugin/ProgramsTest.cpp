// The factory presets as the host's programs, and the preset name a saved state carries.

#include "AllocationCounter.h"
#include "FactoryPresets.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "PresetValues.h"

#include <gtest/gtest.h>

#include "DeferredCall.h"
#include "PresetStore.h"
#include "StateReader.h"

#include <climits>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{
using flyvane::factoryPresets;

int numPresets()
{
    return static_cast<int>(factoryPresets().size());
}

TEST(FactoryPresets, AtLeastSixteenWithDistinctNamesTheFirstHoldingTheDefaults)
{
    ASSERT_GE(numPresets(), 16);

    std::set<std::string> names;
    for (const auto& preset : factoryPresets())
        EXPECT_TRUE(names.insert(preset.name).second) << preset.name << " twice";

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    const auto defaults = flyvane::currentValues(processor.apvts);
    EXPECT_EQ(flyvane::fitted(processor.apvts, flyvane::valuesOf(factoryPresets().front())), defaults);
    EXPECT_STREQ(factoryPresets().front().name, "Default");
}

// Hosts show the names in menus, the LV2 bundle writes them unescaped into its description, and a
// user preset may not take one: short plain text, with nothing any of them would have to quote.
TEST(FactoryPresets, NamesArePlainTextThatHostsAndTheLv2DescriptionCarryAsTheyAre)
{
    for (const auto& preset : factoryPresets())
    {
        const std::string name = preset.name;
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 32u);
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');

        for (const auto c : name)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f && std::string("\"\\<>&").find(c) == std::string::npos) << c;
    }
}

TEST(FactoryPresets, EachSetsEveryParameterInsideItsRangeAndNeverPressesFly)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE(preset.name);
        const auto values = flyvane::valuesOf(preset);

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto& range = processor.apvts.getParameter(flyvane::parameterIDs()[i])->getNormalisableRange();
            EXPECT_GE(values[i], range.start) << flyvane::parameterIDs()[i];
            EXPECT_LE(values[i], range.end) << flyvane::parameterIDs()[i];
        }

        EXPECT_EQ(values[11], 0.0f) << "fly";
    }
}

class Programs : public ::testing::Test
{
protected:
    void runMessageLoop()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    float value(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    // Every parameter away from where any preset puts it, and fly held down.
    void moveEverythingAway()
    {
        for (const auto& id : flyvane::parameterIDs())
            processor.apvts.getParameter(id)->setValueNotifyingHost(0.987f);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
};

TEST_F(Programs, HostsSeeEveryFactoryPresetAsANamedProgramTheFirstChosen)
{
    EXPECT_EQ(processor.getNumPrograms(), numPresets());
    EXPECT_EQ(processor.getCurrentProgram(), 0);

    for (int i = 0; i < numPresets(); ++i)
        EXPECT_EQ(processor.getProgramName(i), factoryPresets()[static_cast<size_t>(i)].name);
}

TEST_F(Programs, EveryFactoryPresetSetsExactlyItsValuesAndReleasesFly)
{
    const auto& ids = flyvane::parameterIDs();

    for (int i = 0; i < numPresets(); ++i)
    {
        const auto& preset = factoryPresets()[static_cast<size_t>(i)];
        SCOPED_TRACE(preset.name);
        moveEverythingAway();
        ASSERT_EQ(value(flyID), 1.0f);

        processor.setCurrentProgram(i);
        EXPECT_EQ(processor.getCurrentProgram(), i);
        runMessageLoop();

        const auto expected = flyvane::valuesOf(preset);
        for (size_t p = 0; p < ids.size(); ++p)
        {
            EXPECT_FLOAT_EQ(value(ids[p]), expected[p]) << ids[p];
            // Exactly what the parameter makes of the table's value: on its grid, nothing lost.
            EXPECT_EQ(value(ids[p]), flyvane::fitted(processor.apvts, expected)[p]) << ids[p];
        }

        // The engine follows, and the editor is told which preset the settings came from.
        const auto settings = processor.settings();
        EXPECT_EQ(settings.angle, value(angleID));
        EXPECT_EQ(settings.speedSync, preset.sync);
        EXPECT_EQ(static_cast<int>(settings.start), static_cast<int>(preset.start));
        const auto current = processor.programs.currentPreset.get();
        EXPECT_EQ(current.name, preset.name);
        ASSERT_TRUE(current.values);
        EXPECT_TRUE(flyvane::sameSettings(processor.apvts, *current.values, flyvane::currentValues(processor.apvts)));
    }
}

TEST_F(Programs, ProgramsOutsideTheListAreIgnored)
{
    processor.setCurrentProgram(2);
    runMessageLoop();
    const auto before = flyvane::test::parameterValues(processor);

    for (const auto index : { -1, numPresets(), numPresets() + 1, INT_MAX, INT_MIN })
    {
        SCOPED_TRACE(index);
        processor.setCurrentProgram(index);
        processor.changeProgramName(index, "renamed");
        runMessageLoop();
        EXPECT_EQ(processor.getCurrentProgram(), 2);
        EXPECT_EQ(processor.getProgramName(index), juce::String());
        EXPECT_EQ(flyvane::test::parameterValues(processor), before);
    }

    processor.changeProgramName(2, "renamed");
    EXPECT_EQ(processor.getProgramName(2), factoryPresets()[2].name) << "factory presets keep their names";
}

// The wrapper's trap: the program is chosen inside the host's own parameter change, so the values
// follow on the message thread. Until then the audio thread plays on, allocating nothing.
TEST_F(Programs, AChosenProgramLoadsOnTheMessageThreadNotInProcessBlock)
{
    const auto before = flyvane::test::parameterValues(processor);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    processor.setCurrentProgram(1);
    processor.setCurrentProgram(3);

    long allocations = 0;
    {
        const flyvane::test::ScopedAllocationCounting counting;
        processor.processBlock(buffer, midi);
        allocations = counting.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(flyvane::test::parameterValues(processor), before);
    EXPECT_EQ(processor.getCurrentProgram(), 3);

    // Two choices before the message thread turned over: the later one loads.
    runMessageLoop();
    EXPECT_EQ(processor.programs.currentPreset.get().name, factoryPresets()[3].name);
    EXPECT_FLOAT_EQ(value(volID), factoryPresets()[3].vol);
}

TEST_F(Programs, AProcessorDeletedWithAProgramPendingDropsIt)
{
    // The load is a deferred call, which dies with the processor: it never runs afterwards.
    auto calls = 0;
    {
        flyvane::DeferredCall doomedCall([&calls] { ++calls; });
        doomedCall.trigger();
    }

    // A processor alive beside the doomed one loads its own program in the same turn of the loop.
    processor.setCurrentProgram(2);
    {
        FlyvaneAudioProcessor doomed;
        doomed.setCurrentProgram(4);
    }
    runMessageLoop();

    EXPECT_EQ(calls, 0);
    EXPECT_EQ(processor.programs.currentPreset.get().name, factoryPresets()[2].name);
    EXPECT_FLOAT_EQ(value(volID), factoryPresets()[2].vol);
}

// Whichever thread the host chooses a program on, the later of a program and an install wins: a
// program chosen before a state, a user preset or a factory preset arrives is dropped, and one chosen
// after loads.
TEST_F(Programs, TheLaterOfAChosenProgramAndAnInstallWinsWhicheverThreadItCameOn)
{
    constexpr int chosen = 2;
    processor.loadFactoryPreset(9);
    flyvane::test::setParameter(processor, volID, 3.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto savedValues = flyvane::currentValues(processor.apvts);
    const auto factoryValues = flyvane::fitted(processor.apvts, flyvane::valuesOf(factoryPresets()[12]));

    struct Install
    {
        const char* what;
        std::function<void(FlyvaneAudioProcessor&)> install;
        flyvane::ParameterValues values;
        juce::String name;
    };
    const Install installs[] = {
        { "a state",
          [&](FlyvaneAudioProcessor& p) { p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); },
          savedValues, factoryPresets()[9].name },
        { "a user preset",
          [&](FlyvaneAudioProcessor& p)
          { p.loadUserPreset("Night Jet", *flyvane::readState(saved.getData(), saved.getSize())); },
          savedValues, "Night Jet" },
        { "a factory preset", [](FlyvaneAudioProcessor& p) { p.loadFactoryPreset(12); }, factoryValues,
          factoryPresets()[12].name },
    };

    for (const auto& install : installs)
    {
        for (const auto programFirst : { true, false })
        {
            SCOPED_TRACE(juce::String(install.what) + (programFirst ? ", program first" : ", program after"));
            FlyvaneAudioProcessor plugin;
            const auto choose = [&plugin] { std::thread([&plugin] { plugin.setCurrentProgram(chosen); }).join(); };

            if (programFirst)
                choose();
            install.install(plugin);
            if (!programFirst)
                choose();
            runMessageLoop();

            const auto preset = plugin.programs.currentPreset.get();
            if (programFirst)
            {
                EXPECT_EQ(flyvane::currentValues(plugin.apvts), install.values);
                EXPECT_EQ(preset.name, install.name);
            }
            else
            {
                EXPECT_EQ(flyvane::currentValues(plugin.apvts),
                          flyvane::fitted(plugin.apvts, flyvane::valuesOf(factoryPresets()[chosen])));
                EXPECT_EQ(preset.name, factoryPresets()[chosen].name);
                EXPECT_EQ(plugin.getCurrentProgram(), chosen);
            }
        }
    }
}

// A host may hand the plug-in's own edits back after it installed a state on its own thread: JUCE's
// VST3 hosting does with edits made on the plug-in's message thread while that is not the host's.
// The values of a program loaded before the install then do not undo it. Once the host has asked for
// the state, it has nothing of the kind left to hand back, and values it sets are its own.
TEST_F(Programs, AProgramsValuesHandedBackAfterAStateInstalledOnTheHostsThreadLeaveTheState)
{
    constexpr int chosen = 5;
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto savedValues = flyvane::currentValues(processor.apvts);
    const auto programValues = flyvane::fitted(processor.apvts, flyvane::valuesOf(factoryPresets()[chosen]));
    ASSERT_NE(programValues, savedValues);

    for (const auto savedBetween : { false, true })
    {
        SCOPED_TRACE(savedBetween ? "the host saved between" : "handed back at once");
        FlyvaneAudioProcessor plugin;
        plugin.setCurrentProgram(chosen);
        runMessageLoop();
        std::vector<float> edits;
        for (const auto* parameter : plugin.getParameters())
            edits.push_back(parameter->getValue());

        std::thread host(
            [&]
            {
                plugin.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
                if (savedBetween)
                {
                    juce::MemoryBlock again;
                    plugin.getStateInformation(again);
                }
                for (int i = 0; i < plugin.getParameters().size(); ++i)
                    plugin.getParameters()[i]->setValueNotifyingHost(edits[static_cast<size_t>(i)]);
            });
        host.join();
        runMessageLoop();

        EXPECT_EQ(flyvane::currentValues(plugin.apvts), savedBetween ? programValues : savedValues);
    }
}

// A host may leave a switch at any position, which the switch reads as off or on; a state restored
// then still puts it exactly where the state has it, for the host reads the position back.
TEST_F(Programs, ARestoredStateSetsEveryParameterExactlyWhereverTheHostLeftIt)
{
    const auto positions = [this]
    {
        std::vector<float> normalised;
        for (const auto& id : flyvane::parameterIDs())
            normalised.push_back(processor.apvts.getParameter(id)->getValue());
        return normalised;
    };

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto before = positions();

    for (const auto& id : flyvane::parameterIDs())
        processor.apvts.getParameter(id)->setValueNotifyingHost(0.4f);
    ASSERT_FLOAT_EQ(processor.apvts.getParameter(flyID)->getValue(), 0.4f);

    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(positions(), before);
}

class PresetName : public Programs
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    static juce::String textOf(const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                      static_cast<int>(block.getSize()) - 9);
    }

    static juce::MemoryBlock blockOf(const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
        out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte(0);
        return out.getMemoryBlock();
    }
};

TEST_F(PresetName, TheSavedStateRecordsThePresetAndARestoreBringsItBack)
{
    EXPECT_TRUE(textOf(save()).contains("<PARAMETERS preset=\"Default\">")) << textOf(save());

    processor.loadFactoryPreset(6);
    flyvane::test::setParameter(processor, volID, 3.0f);
    const auto saved = save();
    EXPECT_TRUE(textOf(saved).contains(juce::String("preset=\"") + factoryPresets()[6].name + "\""));

    FlyvaneAudioProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto current = restored.programs.currentPreset.get();
    EXPECT_EQ(current.name, factoryPresets()[6].name);
    EXPECT_EQ(restored.getCurrentProgram(), 6);
    ASSERT_TRUE(current.values);
    EXPECT_FLOAT_EQ((*current.values)[4], factoryPresets()[6].vol) << "the preset's own value, not the changed one";
    EXPECT_FALSE(flyvane::sameSettings(restored.apvts, *current.values, flyvane::currentValues(restored.apvts)));
    EXPECT_FLOAT_EQ(flyvane::test::parameterValue(restored, volID), 3.0f);

    // The name is no parameter: nothing else in the state moved.
    EXPECT_EQ(flyvane::test::parameterValues(restored), flyvane::test::parameterValues(processor));
}

TEST_F(PresetName, StatesWithoutOneRestoreAsBeforeAndNameNoPreset)
{
    processor.loadFactoryPreset(7);
    const auto withName = textOf(save());
    const auto without = withName.replace(juce::String(" preset=\"") + factoryPresets()[7].name + "\"", "");
    ASSERT_NE(without, withName);

    FlyvaneAudioProcessor restored;
    const auto block = blockOf(without);
    restored.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    EXPECT_EQ(flyvane::test::parameterValues(restored), flyvane::test::parameterValues(processor));
    EXPECT_EQ(restored.programs.currentPreset.get().name, juce::String());
}

TEST_F(PresetName, ANameNoPresetCouldHaveIsDroppedAndTheRestRestores)
{
    processor.loadFactoryPreset(8);
    const auto text = textOf(save());
    const auto original = juce::String("preset=\"") + factoryPresets()[8].name + "\"";

    const char* absurd[] = {
        "",
        "../../../etc/passwd",
        "a/b",
        ".hidden",
        "tab&#9;inside",
        "   ",
        "&#x202e;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;"
        "&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;"
        "&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;"
        "&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;"
        "&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;"
        "&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;&#x1f600;",
    };

    for (const auto* name : absurd)
    {
        SCOPED_TRACE(name);
        FlyvaneAudioProcessor restored;
        const auto block = blockOf(text.replace(original, juce::String("preset=\"") + name + "\""));
        restored.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

        EXPECT_EQ(flyvane::test::parameterValues(restored), flyvane::test::parameterValues(processor));
        EXPECT_EQ(restored.programs.currentPreset.get().name, juce::String());

        juce::MemoryBlock again;
        restored.getStateInformation(again);
        EXPECT_TRUE(textOf(again).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"))
            << textOf(again);
    }
}

// VST3 has no "no program": after a user preset the host's program stays the one last chosen, and
// a state brings that back with the preset's name.
TEST_F(PresetName, AfterAUserPresetTheStateNamesItAndKeepsTheHostsProgram)
{
    processor.loadFactoryPreset(5);
    auto user = processor.presetState();
    user.getChildWithProperty("id", volID).setProperty("value", 7.0f, nullptr);
    processor.loadUserPreset("Evening Drift", *flyvane::readStateText(user.toXmlString().toStdString()));
    EXPECT_EQ(processor.getCurrentProgram(), 5);

    const auto saved = save();
    EXPECT_TRUE(textOf(saved).contains("preset=\"Evening Drift\"")) << textOf(saved);

    FlyvaneAudioProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(restored.programs.currentPreset.get().name, "Evening Drift");
    EXPECT_EQ(restored.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ(flyvane::test::parameterValue(restored, volID), 7.0f);
}

// A user preset saved under a name that a factory preset took later, in another case, is still found
// by its name; a taken name with no such file names no preset.
TEST_F(PresetName, AnOlderUserPresetWhoseNameIsTakenNowStillNamesTheState)
{
    const auto folder = flyvane::PresetStore::defaultFolder();
    ASSERT_TRUE(folder.createDirectory());
    const auto text = textOf(save());

    const auto restoredName = [&](const juce::String& name)
    {
        FlyvaneAudioProcessor restored;
        const auto block = blockOf(text.replace("preset=\"Default\"", "preset=\"" + name + "\""));
        restored.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return restored.programs.currentPreset.get().name;
    };

    EXPECT_EQ(restoredName("default"), juce::String());
    ASSERT_TRUE(folder.getChildFile("default.flyvane")
                    .replaceWithText(flyvane::PresetStore::fileText("default", processor.presetState())));
    EXPECT_EQ(restoredName("default"), "default");
    EXPECT_EQ(restoredName("Default"), "Default");
    ASSERT_TRUE(folder.getChildFile("default.flyvane").deleteFile());
}

TEST_F(PresetName, AUserPresetsNameComesBackForTheEditorToLookUp)
{
    const auto text = textOf(save()).replace("preset=\"Default\"", "preset=\"My Night Jet\"");
    const auto block = blockOf(text);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    const auto current = processor.programs.currentPreset.get();
    EXPECT_EQ(current.name, "My Night Jet");
    EXPECT_FALSE(current.values) << "read from the preset's file, not known from the state";
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}
} // namespace

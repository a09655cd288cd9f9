// The checks a VST3 validator's unit and program scans make, done here on the Flyvane.vst3 bundle
// this build made, through its own VST3 interfaces: the module's factory makes the component and
// the edit controller, which are initialised and connected as a host connects them, and then every
// unit, program list, program name and the program-change parameter are read back.

#include "FactoryPresets.h"
#include "Vst3EffectTest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using namespace Steinberg;
using flyvane::test::Owned;
using flyvane::test::query;

juce::String textOf(const Vst::String128 text)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

class Vst3ProgramScan : public flyvane::test::Vst3EffectTest
{
protected:
    // The unit and program checks, on whichever object answers IUnitInfo: the controller, where
    // hosts look, and the component, which answers too.
    void scanUnitsAndPrograms(Vst::IUnitInfo& units)
    {
        const auto& presets = flyvane::factoryPresets();

        // Units: a root unit first, and every unit's parent among them.
        const auto unitCount = units.getUnitCount();
        ASSERT_GE(unitCount, 1);
        std::map<Vst::UnitID, Vst::UnitInfo> unitByID;
        for (int32 i = 0; i < unitCount; ++i)
        {
            Vst::UnitInfo info {};
            ASSERT_EQ(units.getUnitInfo(i, info), kResultOk);
            unitByID[info.id] = info;
        }
        ASSERT_EQ(unitByID.count(Vst::kRootUnitId), 1u);
        EXPECT_EQ(unitByID[Vst::kRootUnitId].parentUnitId, Vst::kNoParentUnitId);
        for (const auto& [id, info] : unitByID)
        {
            if (id != Vst::kRootUnitId)
            {
                EXPECT_EQ(unitByID.count(info.parentUnitId), 1u) << "unit " << id;
            }
        }

        // Program lists: each named, holding programs, each program named.
        const auto listCount = units.getProgramListCount();
        ASSERT_EQ(listCount, 1);
        std::map<Vst::ProgramListID, int32> programCounts;
        for (int32 list = 0; list < listCount; ++list)
        {
            Vst::ProgramListInfo info {};
            ASSERT_EQ(units.getProgramListInfo(list, info), kResultOk);
            EXPECT_FALSE(textOf(info.name).isEmpty()) << "program list " << list << " has no name";
            ASSERT_GT(info.programCount, 0) << "program list " << list << " has no programs";
            programCounts[info.id] = info.programCount;

            std::set<juce::String> names;
            for (int32 program = 0; program < info.programCount; ++program)
            {
                Vst::String128 name {};
                ASSERT_EQ(units.getProgramName(info.id, program, name), kResultOk)
                    << juce::String::formatted("Program %03d: fails to give its name", program);
                const auto text = textOf(name);
                EXPECT_FALSE(text.isEmpty()) << juce::String::formatted("Program %03d: has no name", program);
                EXPECT_TRUE(names.insert(text).second) << text << " twice";
                EXPECT_EQ(text, presets[static_cast<size_t>(program)].name);
            }
            EXPECT_EQ(info.programCount, static_cast<int32>(presets.size()));

            // A program outside the list has no name.
            Vst::String128 none {};
            EXPECT_NE(units.getProgramName(info.id, info.programCount, none), kResultOk);
        }

        // Every unit that names a program list names one that exists.
        for (const auto& [id, info] : unitByID)
        {
            if (info.programListId != Vst::kNoProgramListId)
            {
                EXPECT_EQ(programCounts.count(info.programListId), 1u) << "unit " << id;
            }
        }

        // The program-change parameter: one, automatable, in a unit whose list it steps through.
        auto programChanges = 0;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo parameter {};
            ASSERT_EQ(controller->getParameterInfo(i, parameter), kResultOk);

            if ((parameter.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
                continue;

            ++programChanges;
            ASSERT_EQ(unitByID.count(parameter.unitId), 1u);
            const auto listID = unitByID[parameter.unitId].programListId;
            ASSERT_EQ(programCounts.count(listID), 1u) << "the program change's unit has no program list";
            EXPECT_EQ(parameter.stepCount, programCounts[listID] - 1)
                << "the program change has " << parameter.stepCount + 1 << " steps for " << programCounts[listID]
                << " programs";

            // Each step shows the name of its program.
            for (int32 step = 0; step <= parameter.stepCount; ++step)
            {
                Vst::String128 shown {};
                const auto value = controller->plainParamToNormalized(parameter.id, step);
                ASSERT_EQ(controller->getParamStringByValue(parameter.id, value, shown), kResultOk);
                EXPECT_EQ(textOf(shown), presets[static_cast<size_t>(step)].name);
            }
        }
        EXPECT_EQ(programChanges, 1);
    }
};

TEST_F(Vst3ProgramScan, UnitsProgramListsAndTheProgramChangeParameterAgree)
{
    Owned<Vst::IUnitInfo> units;
    ASSERT_TRUE(query(controller.pointer, units)) << "the edit controller has no IUnitInfo";
    scanUnitsAndPrograms(*units.pointer);
}

TEST_F(Vst3ProgramScan, TheComponentAnswersForItsProgramsAlike)
{
    Owned<Vst::IUnitInfo> units;
    ASSERT_TRUE(query(component.pointer, units));
    scanUnitsAndPrograms(*units.pointer);
}
} // namespace

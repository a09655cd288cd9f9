// The checks a VST3 validator's unit and program scans make, done here on the Flyvane.vst3 bundle
// this build made, through its own VST3 interfaces: the module's factory makes the component and
// the edit controller, which are initialised and connected as a host connects them, and then every
// unit, program list, program name and the program-change parameter are read back.

#include "FactoryPresets.h"
#include "PluginHost.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <set>

namespace
{
using namespace Steinberg;

juce::String textOf(const Vst::String128 text)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

// A reference that releases what the plug-in handed out.
template <typename Interface> struct Owned
{
    Interface* pointer = nullptr;

    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (pointer != nullptr)
            pointer->release();
    }

    Interface* operator->() const
    {
        return pointer;
    }
    void** out()
    {
        return reinterpret_cast<void**>(&pointer);
    }
};

template <typename Interface> bool query(FUnknown* object, Owned<Interface>& result)
{
    return object != nullptr && object->queryInterface(Interface::iid, result.out()) == kResultOk &&
           result.pointer != nullptr;
}

// The bundle's shared object, entered and left as the VST3 module rules for Linux say.
class Module
{
public:
    explicit Module(const juce::File& bundle)
    {
        const auto library = bundle.getChildFile("Contents/x86_64-linux/Flyvane.so");
        handle = ::dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory>(::dlsym(handle, "GetPluginFactory"));
        entered = entry != nullptr && entry(handle);

        if (entered && getFactory != nullptr)
            factory.pointer = getFactory();
    }

    ~Module()
    {
        if (factory.pointer != nullptr)
        {
            factory.pointer->release();
            factory.pointer = nullptr;
        }

        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()>(::dlsym(handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            ::dlclose(handle);
    }

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* handle = nullptr;
    bool entered = false;
    Owned<IPluginFactory> factory;
};

class Vst3ProgramScan : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.handle, nullptr) << ::dlerror();
        ASSERT_TRUE(module.entered);
        ASSERT_NE(module.factory.pointer, nullptr);

        std::map<std::string, TUID> classes;
        for (int32 i = 0; i < module.factory->countClasses(); ++i)
        {
            PClassInfo info {};
            ASSERT_EQ(module.factory->getClassInfo(i, &info), kResultOk);
            std::memcpy(classes[info.category], info.cid, sizeof(TUID));
        }
        ASSERT_EQ(classes.count(kVstAudioEffectClass), 1u);

        ASSERT_EQ(module.factory->createInstance(classes[kVstAudioEffectClass], Vst::IComponent::iid, component.out()),
                  kResultOk);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);

        TUID controllerClass {};
        ASSERT_EQ(component->getControllerClassId(controllerClass), kResultOk);
        ASSERT_EQ(module.factory->createInstance(controllerClass, Vst::IEditController::iid, controller.out()),
                  kResultOk);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);

        ASSERT_TRUE(query(component.pointer, componentPoint));
        ASSERT_TRUE(query(controller.pointer, controllerPoint));
        ASSERT_EQ(componentPoint->connect(controllerPoint.pointer), kResultOk);
        ASSERT_EQ(controllerPoint->connect(componentPoint.pointer), kResultOk);
        connected = true;
    }

    void TearDown() override
    {
        if (connected)
        {
            componentPoint->disconnect(controllerPoint.pointer);
            controllerPoint->disconnect(componentPoint.pointer);
        }
        if (controller.pointer != nullptr)
            controller->terminate();
        if (component.pointer != nullptr)
            component->terminate();
    }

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

    Module module { flyvane::host::builtVst3Bundle() };
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool connected = false;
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

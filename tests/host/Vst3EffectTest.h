/*
 * Builds the module from the built bundle when the fixture is constructed. SetUp then finds the
 * audio-effect class among the factory's classes, creates and initialises the component, asks it
 * for its controller's class, and creates and initialises that too. Finally it connects the two
 * through their connection points in both directions. TearDown undoes this in reverse: it
 * disconnects only if both connects succeeded, then terminates the controller before the
 * component, each only if it was created. Because module is declared first, it is destroyed last,
 * so ModuleExit and dlclose come after every Owned interface has been released.
 */
#pragma once

// A test fixture that holds the effect class of the Flyvane.vst3 bundle this build made: the module's
// factory makes the component and the edit controller, which are initialised and connected as a
// host connects them.

#include "PluginHost.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace flyvane::test
{
class Vst3EffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // When dlopen fails, dlerror gives its reason in the failure message.
        ASSERT_NE(module.handle, nullptr) << ::dlerror();
        ASSERT_TRUE(module.entered);
        ASSERT_NE(module.factory.pointer, nullptr);

        std::map<std::string, TUID> classes;
        for (int32 i = 0; i < module.factory->countClasses(); ++i)
        {
            PClassInfo info {};
            ASSERT_EQ(module.factory->getClassInfo(i, &info), kResultOk);
            // Keyed by category, so a later class of the same category overwrites an earlier one;
            // the count check below confirms presence only.
            std::memcpy(classes[info.category], info.cid, sizeof(TUID));
        }
        ASSERT_EQ(classes.count(kVstAudioEffectClass), 1u);

        ASSERT_EQ(module.factory->createInstance(classes[kVstAudioEffectClass], Vst::IComponent::iid, component.out()),
                  kResultOk);
        // A null host context is passed here and to the controller.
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
        // Set only once both connects have succeeded, so TearDown never disconnects a half-made
        // connection.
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

    // Declared first so it outlives every interface below, which must be released before the
    // library is left and closed.
    Module module { flyvane::host::builtVst3Bundle() };
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool connected = false;
};
} // namespace flyvane::test

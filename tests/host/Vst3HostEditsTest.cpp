// What a VST3 host hears from the Flyvane.vst3 bundle this build made as edits (performEdit on its
// component handler): the values the plug-in changes, and no others. The LV2 build sends every value
// again after instantiation and restores, for hosts that show only what they are sent; a VST3 host
// would take those as edits and record them.

#include "Vst3EffectTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using flyvane::test::Owned;

class EditRecorder : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // Held by the test for the whole run.
    uint32 PLUGIN_API addRef() override
    {
        return 1;
    }

    uint32 PLUGIN_API release() override
    {
        return 1;
    }

    tresult PLUGIN_API beginEdit(Vst::ParamID) override
    {
        return kResultOk;
    }

    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::scoped_lock lock(mutex);
        edited.insert(id);
        lastValues[id] = value;
        return kResultOk;
    }

    tresult PLUGIN_API endEdit(Vst::ParamID) override
    {
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent(int32) override
    {
        return kResultOk;
    }

    std::set<Vst::ParamID> takeEdits()
    {
        const std::scoped_lock lock(mutex);
        lastValues.clear();
        return std::exchange(edited, {});
    }

    // Each parameter edited since the last take, with the value it was edited to last.
    std::map<Vst::ParamID, Vst::ParamValue> takeEditedValues()
    {
        const std::scoped_lock lock(mutex);
        edited.clear();
        return std::exchange(lastValues, {});
    }

private:
    std::mutex mutex;
    std::set<Vst::ParamID> edited;
    std::map<Vst::ParamID, Vst::ParamValue> lastValues;
};

class Vst3HostEdits : public flyvane::test::Vst3EffectTest
{
protected:
    void SetUp() override
    {
        Vst3EffectTest::SetUp();

        if (!HasFatalFailure())
            ASSERT_EQ(controller->setComponentHandler(&recorder), kResultOk);
    }

    void TearDown() override
    {
        if (controller.pointer != nullptr)
            controller->setComponentHandler(nullptr);

        Vst3EffectTest::TearDown();
    }

    std::map<Vst::ParamID, Vst::ParamValue> values()
    {
        std::map<Vst::ParamID, Vst::ParamValue> result;

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo(i, info);
            result[info.id] = controller->getParamNormalized(info.id);
        }

        return result;
    }

    Vst::ParamID programChange()
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo(i, info);

            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    // The plug-in's message thread runs what it put off within a moment; edits come from there.
    static void letTheMessageThreadRun()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    EditRecorder recorder;
};

TEST_F(Vst3HostEdits, ActivatingRestoringAndChoosingAProgramEditOnlyTheValuesThatChange)
{
    Owned<Vst::IAudioProcessor> processor;
    ASSERT_TRUE(flyvane::test::query(component.pointer, processor));

    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool changesValues; // which also shows that the plug-in's message thread runs here
    };
    const Step steps[] = {
        { "activation",
          [&]
          {
              Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
              ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
              ASSERT_EQ(component->setActive(true), kResultOk);
          },
          false },
        { "restoring the state the host saved",
          [&]
          {
              MemoryStream stream;
              ASSERT_EQ(component->getState(&stream), kResultOk);
              stream.seek(0, IBStream::kIBSeekSet, nullptr);
              ASSERT_EQ(component->setState(&stream), kResultOk);
              stream.seek(0, IBStream::kIBSeekSet, nullptr);
              controller->setComponentState(&stream);
          },
          false },
        { "choosing the second program",
          [&]
          {
              const auto id = programChange();
              ASSERT_NE(id, Vst::kNoParamId);
              controller->setParamNormalized(id, controller->plainParamToNormalized(id, 1.0));
          },
          true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        const auto before = values();
        recorder.takeEdits();

        step.run();
        ASSERT_FALSE(HasFatalFailure());
        letTheMessageThreadRun();

        const auto edits = recorder.takeEdits();
        const auto after = values();
        EXPECT_EQ(!edits.empty(), step.changesValues);

        for (const auto id : edits)
            EXPECT_NE(before.at(id), after.at(id)) << "an edit of parameter " << id << ", whose value stayed";
    }

    component->setActive(false);
}

std::vector<char> stateOf(Vst::IComponent& component)
{
    MemoryStream stream;
    EXPECT_EQ(component.getState(&stream), kResultOk);
    return { stream.getData(), stream.getData() + stream.getSize() };
}

// Each parameter's value in a state the plug-in saved, by its ID.
std::map<juce::String, double> valuesIn(const std::vector<char>& state)
{
    std::map<juce::String, double> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(state.data(), static_cast<int>(state.size())))
        for (const auto* parameter : xml->getChildWithTagNameIterator("PARAM"))
            values[parameter->getStringAttribute("id")] = parameter->getDoubleAttribute("value");
    return values;
}

void restore(Vst::IComponent& component, Vst::IEditController& controller, const std::vector<char>& state)
{
    MemoryStream stream;
    stream.write(const_cast<char*>(state.data()), static_cast<int32>(state.size()), nullptr);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(component.setState(&stream), kResultOk);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    controller.setComponentState(&stream);
}

// A host may hand the plug-in's own edits back to its controller later, as JUCE's hosting does with
// edits that came from another thread than its own: here the edits of a program, after a state was
// restored. The state stays, in the plug-in and in the values its controller shows, which the host
// hears again; a value the host sets itself instead is taken.
TEST_F(Vst3HostEdits, ProgramEditsHandedBackAfterARestoreLeaveTheState)
{
    const auto state = stateOf(*component.pointer);
    auto expected = values();
    const auto program = programChange();
    ASSERT_NE(program, Vst::kNoParamId);
    Vst::ParameterInfo angle {};
    ASSERT_EQ(controller->getParameterInfo(0, angle), kResultOk);
    ASSERT_EQ(
        juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(angle.title))),
        "Angle");

    controller->setParamNormalized(program, controller->plainParamToNormalized(program, 5.0));
    letTheMessageThreadRun();
    auto programEdits = recorder.takeEditedValues();
    ASSERT_GE(programEdits.size(), 6u);
    ASSERT_EQ(programEdits.count(angle.id), 1u);
    programEdits.erase(angle.id);

    restore(*component.pointer, *controller.pointer, state);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(values(), expected);

    for (const auto& [id, value] : programEdits)
        controller->setParamNormalized(id, value);
    controller->setParamNormalized(angle.id, 0.75);
    expected[angle.id] = 0.75;
    letTheMessageThreadRun();

    auto expectedState = valuesIn(state);
    expectedState["angle"] = 270.0;
    EXPECT_EQ(valuesIn(stateOf(*component.pointer)), expectedState);
    EXPECT_EQ(values(), expected);
    for (const auto& [id, value] : recorder.takeEditedValues())
        EXPECT_EQ(value, expected.at(id)) << id;
}
} // namespace

// The factory presets as a DAW meets them in the Flyvane.vst3 bundle this build made: the program
// list and its names, and a program chosen through the host's program parameter, which must reach
// the values the host shows for every parameter.

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PresetValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The plug-in's parameters built here, with the host's JUCE, to turn the table's plain values into
// the normalised ones a host shows.
class ReferenceParameters final : public juce::AudioProcessor
{
public:
    const juce::String getName() const override
    {
        return "reference";
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override
    {
        return 0.0;
    }
    bool acceptsMidi() const override
    {
        return false;
    }
    bool producesMidi() const override
    {
        return false;
    }
    juce::AudioProcessorEditor* createEditor() override
    {
        return nullptr;
    }
    bool hasEditor() const override
    {
        return false;
    }
    int getNumPrograms() override
    {
        return 1;
    }
    int getCurrentProgram() override
    {
        return 0;
    }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override
    {
        return {};
    }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    float normalised(size_t index, float plain) const
    {
        return apvts.getParameter(flyvane::parameterIDs()[index])->convertTo0to1(plain);
    }

    juce::AudioProcessorValueTreeState apvts { *this, nullptr, "PARAMETERS", flyvane::createParameterLayout() };
};

class HostedPrograms : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        loaded = flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), sampleRate, blockSize, error);
        ASSERT_NE(loaded.instance, nullptr) << error;
        plugin().prepareToPlay(sampleRate, blockSize);
    }

    void TearDown() override
    {
        if (loaded.instance != nullptr)
            plugin().releaseResources();
    }

    juce::AudioPluginInstance& plugin()
    {
        return *loaded.instance;
    }

    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin().processBlock(buffer, midi);
    }

    // How far the host's values stand from a preset's, at most: 0 when it shows the preset.
    float distanceFrom(const flyvane::FactoryPreset& preset)
    {
        const auto values = flyvane::valuesOf(preset);
        auto worst = 0.0f;

        for (size_t i = 0; i < values.size(); ++i)
            worst = std::max(worst, std::abs(plugin().getParameters()[static_cast<int>(i)]->getValue() -
                                             reference.normalised(i, values[i])));

        return worst;
    }

    // The message loop runs until the host shows the preset, for up to two seconds.
    float settleOn(const flyvane::FactoryPreset& preset)
    {
        for (int turn = 0; turn < 100 && distanceFrom(preset) > tolerance; ++turn)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            processOneBlock();
        }

        return distanceFrom(preset);
    }

    static constexpr float tolerance = 1.0e-6f;
    ReferenceParameters reference;
    flyvane::host::LoadedPlugin loaded;
};

TEST_F(HostedPrograms, TheHostListsEveryFactoryPresetByNameTheFirstChosen)
{
    const auto& presets = flyvane::factoryPresets();
    ASSERT_EQ(plugin().getNumPrograms(), static_cast<int>(presets.size()));

    for (int i = 0; i < plugin().getNumPrograms(); ++i)
        EXPECT_EQ(plugin().getProgramName(i), presets[static_cast<size_t>(i)].name) << i;

    EXPECT_EQ(plugin().getCurrentProgram(), 0);
    EXPECT_EQ(distanceFrom(presets.front()), 0.0f) << "a fresh instance shows the first program";
}

// The host chooses through its program parameter, processes a block, lets the message loop run,
// and then shows every value of the chosen preset.
TEST_F(HostedPrograms, AProgramChosenByTheHostReachesTheValuesItShows)
{
    const auto& presets = flyvane::factoryPresets();

    // Every program in turn, then back to the first: each time all parameters move.
    std::vector<int> order;
    for (int i = 1; i < static_cast<int>(presets.size()); ++i)
        order.push_back(i);
    order.push_back(0);

    for (const auto index : order)
    {
        const auto& preset = presets[static_cast<size_t>(index)];
        SCOPED_TRACE(preset.name);
        plugin().setCurrentProgram(index);
        processOneBlock();
        EXPECT_LE(settleOn(preset), tolerance);
        EXPECT_EQ(plugin().getCurrentProgram(), index);

        // What the host shows, it shows as the plug-in's own text.
        const auto* angle = plugin().getParameters()[0];
        EXPECT_EQ(angle->getCurrentValueAsText().getFloatValue(), preset.angle);
    }
}

// A restored state leaves the host's program where the state has it; a program the host chooses
// after, the one it had chosen before the restore included, is applied however soon it comes.
TEST_F(HostedPrograms, AProgramChosenAfterARestoreIsAppliedHoweverSoon)
{
    const auto& presets = flyvane::factoryPresets();
    constexpr int chosen = 5;
    ASSERT_GT(distanceFrom(presets[chosen]), 0.1f);
    juce::MemoryBlock state;
    plugin().getStateInformation(state);

    for (const auto gapMs : { 0, 100, 2000 })
    {
        SCOPED_TRACE(gapMs);
        plugin().setCurrentProgram(chosen);
        processOneBlock();
        ASSERT_LE(settleOn(presets[chosen]), tolerance);

        plugin().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ASSERT_LE(settleOn(presets.front()), tolerance);
        EXPECT_EQ(plugin().getCurrentProgram(), 0);
        if (gapMs > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(gapMs);

        plugin().setCurrentProgram(chosen);
        processOneBlock();
        EXPECT_LE(settleOn(presets[chosen]), tolerance);
        EXPECT_EQ(plugin().getCurrentProgram(), chosen);
    }
}

// What a DAW saves after choosing a program holds that program's values and its name.
TEST_F(HostedPrograms, AStateSavedAfterAProgramChangeHoldsItsValuesAndName)
{
    const auto& preset = flyvane::factoryPresets()[3];
    plugin().setCurrentProgram(3);
    processOneBlock();
    ASSERT_LE(settleOn(preset), tolerance);

    juce::MemoryBlock state;
    plugin().getStateInformation(state);
    // JUCE's host keeps the component's state base64-encoded inside an XML document of its own.
    const auto document = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(document, nullptr);
    const auto* componentState = document->getChildByName("IComponent");
    ASSERT_NE(componentState, nullptr) << document->toString();
    juce::MemoryBlock component;
    ASSERT_TRUE(component.fromBase64Encoding(componentState->getAllSubText()));
    const auto* bytes = static_cast<const char*>(component.getData());
    const auto name = std::string("preset=\"") + preset.name + "\"";
    EXPECT_NE(std::search(bytes, bytes + component.getSize(), name.begin(), name.end()), bytes + component.getSize());

    juce::String error;
    auto reopened = flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), sampleRate, blockSize, error);
    ASSERT_NE(reopened.instance, nullptr) << error;
    reopened.instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    for (int i = 0; i < flyvane::numParameters; ++i)
        EXPECT_EQ(reopened.instance->getParameters()[i]->getValue(), plugin().getParameters()[i]->getValue()) << i;

    EXPECT_EQ(reopened.instance->getCurrentProgram(), 3);
}
} // namespace

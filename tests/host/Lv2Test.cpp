// What an LV2 host sees of the Flyvane.lv2 bundle this build made, loaded through JUCE's LV2 hosting.

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace
{
// The plug-in's fixed LV2 URI, as the README gives it.
constexpr auto flyvaneUri = "https://marrowick.net/plugins/flyvane";

struct ExpectedControl
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue; // plain values; a choice counts by index, a switch as 0 or 1
    const char* minimumText = nullptr;    // what the host shows at the ends, for a choice or a switch
    const char* maximumText = nullptr;
};

// Host order.
const ExpectedControl expectedControls[] = {
    { "angle", "Angle", 0.0f, 360.0f, 45.0f },
    { "speedBpm", "Speed BPM", 0.0f, 21.0f, 10.0f, "1/64 T", "8 BARS" },
    { "speedFree", "Speed Free", 200.0f, 10000.0f, 1000.0f },
    { "speedSync", "Speed Sync", 0.0f, 1.0f, 1.0f, "Off", "On" },
    { "vol", "Vol", 0.0f, 100.0f, 50.0f },
    { "pitch", "Pitch", 0.0f, 100.0f, 50.0f },
    { "verb", "Verb", 0.0f, 100.0f, 50.0f },
    { "input", "Input", -12.0f, 12.0f, 0.0f },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f },
    { "output", "Output", -12.0f, 12.0f, 0.0f },
    { "start", "Start", 0.0f, 2.0f, 0.0f, "Loop", "Cue" },
    { "fly", "Fly", 0.0f, 1.0f, 0.0f, "Off", "On" },
    { "trigger", "Trigger", 0.0f, 1.0f, 0.0f, "MIDI/Fly", "Audio" },
    { "threshold", "Threshold", -60.0f, 0.0f, -24.0f },
    { "distance", "Distance", 2.0f, 100.0f, 25.0f },
    { "height", "Height", 0.0f, 90.0f, 0.0f },
    { "path", "Path", 0.0f, 1.0f, 0.0f, "Line", "Orbit" },
    { "space", "Space", 0.0f, 1.0f, 0.0f, "Stereo", "Binaural" },
};

// The block of dsp.ttl that describes one parameter, from its subject to the next blank line.
juce::String describedParameter(const juce::String& ttl, const juce::String& id)
{
    return ttl.fromFirstOccurrenceOf("plug:" + id + "\n\ta lv2:Parameter", true, false)
        .upToFirstOccurrenceOf("\n\n", false, false);
}

float declared(const juce::String& block, const juce::String& property)
{
    return block.fromFirstOccurrenceOf(property + " ", false, false)
        .upToFirstOccurrenceOf(";", false, false)
        .trim()
        .getFloatValue();
}

juce::File builtBundle()
{
    return juce::File(FLYVANE_BUILT_LV2);
}

class Lv2Flyvane : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // JUCE's LV2 host always scans ~/.lv2 too, where an installed copy with the same URI
        // would shadow the bundle under test; point home at an empty folder instead.
        static const auto emptyHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                          .getNonexistentChildFile("flyvane-lv2-home", "", false);
        emptyHome.createDirectory();
        setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(builtBundle().getChildFile("manifest.ttl").existsAsFile()) << builtBundle().getFullPathName();
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto found = format->searchPathsForPlugins(
            juce::FileSearchPath(builtBundle().getParentDirectory().getFullPathName()), false, false);
        format->findAllTypesForFile(types, flyvaneUri);
        ASSERT_EQ(types.size(), 1) << "no plug-in with the URI " << flyvaneUri
                                   << "; plug-ins found: " << found.joinIntoString(", ");
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(*types.getFirst(), sampleRate, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;

        if (instance != nullptr)
            instance->prepareToPlay(sampleRate, blockSize);

        return instance;
    }

    // LV2 parameter changes travel to the plug-in as messages inside run(), so a host has to
    // process a block before they arrive, and again before the plug-in's answers come back.
    static void runBlocks(juce::AudioPluginInstance& instance, int count = 2)
    {
        juce::AudioBuffer<float> buffer(
            juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            instance.processBlock(buffer, midi);
        }
    }

    static juce::AudioProcessorParameter* find(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName(64) == name)
                return p;

        return nullptr;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_F(Lv2Flyvane, BundleHoldsTheEffectUnderItsFixedUri)
{
    const auto& d = *types.getFirst();
    EXPECT_EQ(d.fileOrIdentifier, flyvaneUri);
    EXPECT_EQ(d.name, "Flyvane");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
}

// JUCE 7.0.5's LV2 wrapper would copy a sidechain input that a host left unconnected, so the LV2
// build has none: two audio inputs and two outputs, whatever the VST3 offers.
TEST_F(Lv2Flyvane, TheLv2HasExactlyItsStereoInputAndNoSidechain)
{
    const auto ttl = builtBundle().getChildFile("dsp.ttl").loadFileAsString();
    const auto count = [&ttl](const juce::String& text)
    {
        auto found = 0;

        for (auto at = ttl.indexOf(text); at >= 0; at = ttl.indexOf(at + 1, text))
            ++found;

        return found;
    };

    EXPECT_EQ(count("a lv2:InputPort , lv2:AudioPort"), 2) << ttl;
    EXPECT_EQ(count("a lv2:OutputPort , lv2:AudioPort"), 2);
    EXPECT_FALSE(ttl.containsIgnoreCase("sidechain"));

    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getBusCount(true), 1);
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
}

// Note-ons start passes on cue, so the control input port takes MIDI events; the plug-in stays an
// effect with its audio ports.
TEST_F(Lv2Flyvane, TheControlInputTakesMidiEventsAndThePlugInStaysAnEffect)
{
    const auto ttl = builtBundle().getChildFile("dsp.ttl").loadFileAsString();
    const auto inputPort = ttl.fromFirstOccurrenceOf("a lv2:InputPort , atom:AtomPort", false, false)
                               .upToFirstOccurrenceOf("]", false, false);
    EXPECT_TRUE(inputPort.contains("midi:MidiEvent")) << inputPort;
    EXPECT_FALSE(ttl.contains("lv2:InstrumentPlugin"));

    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->acceptsMidi());
}

TEST_F(Lv2Flyvane, ParametersAppearAsControlsWithTheirNamesAndRanges)
{
    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);

    // JUCE's LV2 wrapper adds its own bypass control beside Flyvane's own.
    juce::StringArray names;
    for (const auto* p : instance->getParameters())
        names.add(p->getName(64));

    EXPECT_EQ(names.size(), static_cast<int>(std::size(expectedControls)) + 1) << names.joinIntoString(", ");

    for (const auto& expected : expectedControls)
    {
        SCOPED_TRACE(expected.name);
        const auto* p = find(*instance, expected.name);
        ASSERT_NE(p, nullptr) << names.joinIntoString(", ");
        EXPECT_TRUE(p->isAutomatable());

        if (expected.minimumText != nullptr)
        {
            EXPECT_EQ(p->getText(0.0f, 64), expected.minimumText);
            EXPECT_EQ(p->getText(1.0f, 64), expected.maximumText);
            continue;
        }

        // The host shows a control's plain value, so the ends of its travel give the range.
        EXPECT_FLOAT_EQ(p->getText(0.0f, 64).getFloatValue(), expected.minimum);
        EXPECT_FLOAT_EQ(p->getText(1.0f, 64).getFloatValue(), expected.maximum);
        EXPECT_FLOAT_EQ(p->getText(p->getDefaultValue(), 64).getFloatValue(), expected.defaultValue);
    }

    EXPECT_EQ(find(*instance, "Speed Sync")->getText(find(*instance, "Speed Sync")->getDefaultValue(), 64), "On");
}

// LV2 hosts take the order of controls from the bundle's description (JUCE's own host sorts
// them), so the order is checked where it is declared: the definitions and the list of
// writable parameters in dsp.ttl.
TEST_F(Lv2Flyvane, BundleDeclaresTheControlsInHostOrderWithTheirRanges)
{
    const auto ttl = builtBundle().getChildFile("dsp.ttl").loadFileAsString();
    ASSERT_TRUE(ttl.isNotEmpty());

    const auto writableList =
        ttl.fromFirstOccurrenceOf("patch:writable", false, false).upToFirstOccurrenceOf(";", false, false);
    auto lastDefinition = -1, lastListed = -1;

    for (const auto& expected : expectedControls)
    {
        SCOPED_TRACE(expected.id);
        const auto definition = ttl.indexOf(juce::String("plug:") + expected.id + "\n\ta lv2:Parameter");
        const auto listed = writableList.indexOf(juce::String("plug:") + expected.id + " ");
        EXPECT_GT(definition, lastDefinition);
        EXPECT_GT(listed, lastListed);
        const auto block = describedParameter(ttl, expected.id);
        EXPECT_TRUE(block.contains(juce::String("rdfs:label \"") + expected.name + "\"")) << block;
        EXPECT_FLOAT_EQ(declared(block, "lv2:minimum"), expected.minimum) << block;
        EXPECT_FLOAT_EQ(declared(block, "lv2:maximum"), expected.maximum) << block;
        EXPECT_FLOAT_EQ(declared(block, "lv2:default"), expected.defaultValue) << block;
        lastDefinition = definition;
        lastListed = listed;
    }
}

TEST_F(Lv2Flyvane, StateSavedByTheLv2BuildRestoresInIt)
{
    struct Change
    {
        const char* name;
        float normalised;
    };
    // Values away from the defaults: Angle 270, Speed Free about 5000, Sync off, Vol 12, Mix 25.
    const Change changes[] = {
        { "Angle", 0.75f }, { "Speed Free", 0.5f }, { "Speed Sync", 0.0f }, { "Vol", 0.12f }, { "Mix", 0.25f },
    };

    juce::MemoryBlock saved;
    juce::StringArray savedTexts;
    {
        auto source = instantiate();
        ASSERT_NE(source, nullptr);

        for (const auto& c : changes)
            find(*source, c.name)->setValueNotifyingHost(c.normalised);

        runBlocks(*source);
        source->getStateInformation(saved);

        for (const auto& c : changes)
            savedTexts.add(find(*source, c.name)->getCurrentValueAsText());
    }
    ASSERT_GT(saved.getSize(), 0u);
    EXPECT_TRUE(saved.toString().contains("StateString")) << saved.toString();

    auto target = instantiate();
    ASSERT_NE(target, nullptr);
    find(*target, "Angle")->setValueNotifyingHost(0.1f); // a change the restore must undo
    runBlocks(*target);

    target->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    runBlocks(*target);

    for (size_t i = 0; i < std::size(changes); ++i)
    {
        const auto* p = find(*target, changes[i].name);
        SCOPED_TRACE(changes[i].name);
        EXPECT_NEAR(p->getValue(), changes[i].normalised, 1.0e-3f);
        EXPECT_EQ(p->getCurrentValueAsText(), savedTexts[static_cast<int>(i)]);
    }

    // And the plug-in itself holds them: saving again gives the same state.
    juce::MemoryBlock again;
    target->getStateInformation(again);
    EXPECT_EQ(again, saved);
}

// JUCE's LV2 wrapper writes every program into the bundle's manifest as an LV2 preset, in program
// order: a label with the program's name, and a state that holds only the program's number.
TEST_F(Lv2Flyvane, BundleOffersEveryProgramAsAPresetUnderItsName)
{
    const auto manifest = builtBundle().getChildFile("manifest.ttl").loadFileAsString();
    const auto& presets = flyvane::factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE(presets[i].name);
        const auto subject = juce::String("<") + flyvaneUri + ":preset" + juce::String(static_cast<int>(i) + 1) + ">";
        const auto block =
            manifest.fromFirstOccurrenceOf(subject + "\n", false, false).upToFirstOccurrenceOf("\n\n", false, false);
        EXPECT_TRUE(block.contains("a pset:Preset ;")) << block;
        EXPECT_TRUE(block.contains(juce::String("lv2:appliesTo <") + flyvaneUri + "> ;")) << block;
        EXPECT_TRUE(block.contains(juce::String("rdfs:label \"") + presets[i].name + "\" ;")) << block;
        EXPECT_TRUE(block.contains(juce::String(flyvaneUri) + ":Program> \"" + juce::String(static_cast<int>(i)) +
                                   "\"^^xsd:int"))
            << block;
    }

    EXPECT_FALSE(manifest.contains(juce::String(flyvaneUri) + ":preset" +
                                   juce::String(static_cast<int>(presets.size()) + 1) + ">"));
}

// JUCE's LV2 host lists those presets as programs; choosing one hands the plug-in the program's
// number, and the preset's values come back to the host as LV2 parameter changes.
TEST_F(Lv2Flyvane, HostsListThePresetsAndChoosingOneSetsItsValues)
{
    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const auto& presets = flyvane::factoryPresets();
    ASSERT_EQ(instance->getNumPrograms(), static_cast<int>(presets.size()));

    juce::StringArray expectedNames, listedNames;
    for (const auto& preset : presets)
        expectedNames.add(preset.name);
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        listedNames.add(instance->getProgramName(i));
    expectedNames.sort(false);
    listedNames.sort(false);
    EXPECT_EQ(listedNames, expectedNames);

    for (const auto* wanted : { "Jet Fly-By", "Slow Drift", "Default" })
    {
        SCOPED_TRACE(wanted);
        const auto& preset = presets[static_cast<size_t>(flyvane::findFactoryPreset(wanted))];
        const std::pair<const char*, float> expected[] = {
            { "Angle", preset.angle },   { "Speed Free", preset.freeMs }, { "Vol", preset.vol },
            { "Pitch", preset.pitch },   { "Verb", preset.verb },         { "Mix", preset.mix },
            { "Output", preset.output },
        };
        const auto shown = [&]
        {
            for (const auto& [name, value] : expected)
                if (std::abs(find(*instance, name)->getCurrentValueAsText().getFloatValue() - value) > 0.01f)
                    return false;
            return true;
        };

        auto program = -1;
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName(i) == wanted)
                program = i;
        ASSERT_GE(program, 0);
        instance->setCurrentProgram(program);

        // The plug-in takes the values on its message thread; they reach the host in later blocks.
        for (int turn = 0; turn < 200 && !shown(); ++turn)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runBlocks(*instance);
        }

        for (const auto& [name, value] : expected)
            EXPECT_NEAR(find(*instance, name)->getCurrentValueAsText().getFloatValue(), value, 0.01f) << name;
    }
}
} // namespace

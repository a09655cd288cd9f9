// Saving and restoring the Flyvane.vst3 bundle's state as a DAW does when it saves and reopens a
// project, through JUCE's VST3 hosting and the plug-in's VST3 wrapper.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numOwnParameters = 10;

std::unique_ptr<juce::AudioPluginInstance> loadFlyvane()
{
    juce::String error;
    auto loaded = flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), sampleRate, blockSize, error);
    EXPECT_NE(loaded.instance, nullptr) << error;
    return std::move(loaded.instance);
}

// What the host shows for each parameter. The host keeps the raw position it last set, while the
// plug-in snaps it to the parameter's steps, so the shown values are what must come back.
std::vector<juce::String> shownValues(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::String> values;
    for (int i = 0; i < numOwnParameters; ++i)
        values.push_back(plugin.getParameters()[i]->getCurrentValueAsText());
    return values;
}

// Sets parameter i to position (i + 1) * step of its travel, wrapped into 0..1.
void setEveryParameter(juce::AudioPluginInstance& plugin, float step)
{
    for (int i = 0; i < numOwnParameters; ++i)
        plugin.getParameters()[i]->setValueNotifyingHost(std::fmod(static_cast<float>(i + 1) * step, 1.0f));
}

void processOneBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
}

TEST(HostedFlyvaneState, AStateSavedFromOneInstanceReopensInAFreshInstance)
{
    const auto saving = loadFlyvane();
    ASSERT_NE(saving, nullptr);
    saving->prepareToPlay(sampleRate, blockSize);
    setEveryParameter(*saving, 0.37f);
    processOneBlock(*saving);

    juce::MemoryBlock state;
    saving->getStateInformation(state);
    const auto saved = shownValues(*saving);

    const auto reopened = loadFlyvane();
    ASSERT_NE(reopened, nullptr);
    const auto defaults = shownValues(*reopened);
    reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    reopened->prepareToPlay(sampleRate, blockSize);
    processOneBlock(*reopened);

    for (int i = 0; i < numOwnParameters; ++i)
        EXPECT_NE(saved[static_cast<size_t>(i)], defaults[static_cast<size_t>(i)]) << i;

    EXPECT_EQ(shownValues(*reopened), saved);
}

TEST(HostedFlyvaneState, RestoringWhileAudioIsProcessedIsSafe)
{
    const auto plugin = loadFlyvane();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(sampleRate, blockSize);

    // Two states far apart, so that each restore moves every parameter.
    setEveryParameter(*plugin, 0.11f);
    juce::MemoryBlock first;
    plugin->getStateInformation(first);
    const auto firstValues = shownValues(*plugin);

    setEveryParameter(*plugin, 0.53f);
    juce::MemoryBlock second;
    plugin->getStateInformation(second);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, badSamples { 0 };

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            auto phase = 0.0f;

            while (running)
            {
                for (int n = 0; n < blockSize; ++n, phase += 0.05f)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, n, 0.5f * std::sin(phase));

                plugin->processBlock(buffer, midi);

                // The output stage soft-clips to 1 and then adds at most 12 dB.
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < blockSize; ++n)
                        if (const auto s = buffer.getSample(ch, n); !std::isfinite(s) || std::abs(s) > 4.0f)
                            ++badSamples;

                ++blocks;
            }
        });

    for (int i = 0; i < 400; ++i)
    {
        const auto& state = (i % 2 == 0) ? second : first;
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    // Let the audio thread run through a few blocks with the last state in place.
    const auto target = blocks + 5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (blocks < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    running = false;
    audio.join();

    EXPECT_GT(blocks, 5);
    EXPECT_EQ(badSamples, 0);

    EXPECT_EQ(shownValues(*plugin), firstValues);
}
// Calls the plug-in left for later (a chosen program's values) run here, as in a host's idle time.
void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
}

// Every parameter as the host holds it but the bypass, which a state does not carry, by name.
std::vector<std::pair<juce::String, float>> hostValues(juce::AudioPluginInstance& plugin)
{
    std::vector<std::pair<juce::String, float>> values;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            values.emplace_back(parameter->getName(64), parameter->getValue());
    return values;
}

void setEveryParameterAtRandom(juce::AudioPluginInstance& plugin, juce::Random& random, bool withTheProgram)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter() && (withTheProgram || parameter->getName(64) != "Program"))
            parameter->setValue(random.nextFloat());
}

// What a validator does to see that a restored state wins: every parameter set at random through
// the host, the program among them (a switch at 0.4 too, which still reads "off" in the plug-in),
// a program chosen, and the state saved before restored at once. Then the host's idle time runs, and
// every parameter must read the state's value through the host.
TEST(HostedFlyvaneState, AStateRestoredRightAfterTheHostMovedEverythingWins)
{
    const auto plugin = loadFlyvane();
    ASSERT_NE(plugin, nullptr);
    ASSERT_GT(plugin->getNumPrograms(), 1);

    for (const auto seed : { 11, 12, 13, 14, 15, 16 })
    {
        SCOPED_TRACE(seed);
        juce::Random random(seed);

        // A state the plug-in settled on: a program, then every value moved away from it.
        plugin->setCurrentProgram(random.nextInt(plugin->getNumPrograms()));
        runMessageLoop();
        setEveryParameterAtRandom(*plugin, random, false);
        runMessageLoop();
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        runMessageLoop();
        const auto expected = hostValues(*plugin);

        setEveryParameterAtRandom(*plugin, random, true);
        plugin->setCurrentProgram(random.nextInt(plugin->getNumPrograms()));
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        runMessageLoop();

        const auto restored = hostValues(*plugin);
        ASSERT_EQ(restored.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(restored[i].second, expected[i].second, 1.0e-5f) << expected[i].first;
    }
}

// The plug-in's own state, as the host keeps it: each parameter's value by its ID.
std::map<juce::String, double> componentValues(const juce::MemoryBlock& hostState)
{
    const auto document =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    const auto* component = document != nullptr ? document->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding(component->getAllSubText()))
        return {};

    std::map<juce::String, double> values;
    if (const auto state = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize())))
        for (const auto* parameter : state->getChildWithTagNameIterator("PARAM"))
            values[parameter->getStringAttribute("id")] = parameter->getDoubleAttribute("value");
    return values;
}

// The same state with a large element the plug-in never sees, which the host reads through after
// it has handed the plug-in its queued parameter changes and before it hands it the state: a slow
// host, or a busy machine, between the two.
juce::MemoryBlock slowToRead(const juce::MemoryBlock& hostState)
{
    auto document = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* padding = document->createNewChildElement("Padding");
    padding->addTextElement(juce::String::repeatedString("0123456789abcdef", 1 << 19));
    juce::MemoryBlock padded;
    juce::AudioProcessor::copyXmlToBinary(*document, padded);
    return padded;
}

// What a validator does, from a thread of its own: every parameter set at random through the host,
// the program among them, then the state restored on the message thread. The host hands the
// program to the plug-in first, whose message thread loads it while the host is still reading the
// state, so the program's values reach the host as edits after it flushed its queue. Delivered
// later, they must not undo the state: what the plug-in then saves is the restored state.
TEST(HostedFlyvaneState, ARestoredStateWinsOverTheValuesOfAProgramChosenJustBefore)
{
    const auto plugin = loadFlyvane();
    ASSERT_NE(plugin, nullptr);
    auto* program = plugin->getParameters().getLast();
    ASSERT_EQ(program->getName(64), "Program");

    setEveryParameter(*plugin, 0.37f);
    runMessageLoop();
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    const auto expected = componentValues(state);
    ASSERT_FALSE(expected.empty());
    const auto padded = slowToRead(state);

    const auto lastProgram = static_cast<float>(plugin->getNumPrograms() - 1);

    for (const auto& [seed, chosen] : { std::pair { 21, 5 }, { 22, 11 }, { 23, 18 } })
    {
        SCOPED_TRACE(chosen);
        juce::Random random(seed);

        std::thread validator(
            [&, chosen = chosen]
            {
                setEveryParameterAtRandom(*plugin, random, false);
                program->setValue(static_cast<float>(chosen) / lastProgram);
            });
        validator.join();

        plugin->setStateInformation(padded.getData(), static_cast<int>(padded.getSize()));
        runMessageLoop();

        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);
        const auto values = componentValues(saved);
        for (const auto& [id, value] : expected)
            EXPECT_EQ(values.count(id) == 1 ? values.at(id) : -1.0, value) << id;
    }
}
} // namespace

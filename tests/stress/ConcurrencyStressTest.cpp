// The threads of a real session at once, for FLYVANE_STRESS_SECONDS (10 s by default): the audio
// thread plays with a moving tempo, an automation thread moves every parameter as hosts do, and
// the message thread keeps the editor open and repainting, saves and restores the state and
// reopens the editor. Run under ThreadSanitizer this also shows the sharing is race free.

#include "AllocationCounter.h"
#include "OutputFaults.h"
#include "ParameterChecks.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"
#include "TestSignal.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using namespace flyvane::test;
using Clock = std::chrono::steady_clock;

// How long the test runs, in seconds: FLYVANE_STRESS_SECONDS, or 10.
double stressSeconds()
{
    if (const auto* text = std::getenv("FLYVANE_STRESS_SECONDS"))
        if (const auto seconds = std::atof(text); seconds > 0.0)
            return seconds;

    return 10.0;
}

// Far above any pause a loaded machine or a sanitizer causes, far below CTest's timeout.
constexpr auto stallLimit = std::chrono::seconds(30);

class ConcurrencyStress : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(ConcurrencyStress, AudioAutomationStateAndEditorRunTogetherSafely)
{
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    constexpr int maxBlock = 512;
    processor.prepareToPlay(48000.0, maxBlock);

    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stressSeconds()));
    std::atomic<bool> running { true };
    Progress audioProgress("audio"), automationProgress("automation"), messageProgress("message");
    const Watchdog watchdog({ &audioProgress, &automationProgress, &messageProgress }, stallLimit);

    OutputFaults faults;
    juce::StringArray audioOutOfRange, automationOutOfRange, messageOutOfRange;
    long audioAllocations = 0, blocks = 0;

    std::thread audio(
        [&]
        {
            TestSignal signal(3);
            juce::AudioBuffer<float> buffer(2, maxBlock);
            juce::MidiBuffer midi;
            const int sizes[] = { 512, 480, 64, 1, 257, 512, 0, 128 };

            while (running)
            {
                // The tempo sweeps between 40 and 240 BPM and now and then jumps.
                playHead.bpm = blocks % 97 == 0 ? 300.0 - *playHead.bpm
                                                : 140.0 + 100.0 * std::sin(0.01 * static_cast<double>(blocks));
                playHead.isPlaying = blocks % 500 != 499;

                const auto size = sizes[static_cast<size_t>(blocks) % std::size(sizes)];
                buffer.setSize(2, size, false, false, true);
                signal.fill(buffer);

                {
                    const ScopedAllocationCounting counting;
                    processor.processBlock(buffer, midi);
                    audioAllocations += counting.count();
                }

                faults.check(buffer);

                if (audioOutOfRange.isEmpty())
                    audioOutOfRange = parametersOutOfRange(processor);

                ++blocks;
                audioProgress.step();
                std::this_thread::yield();
            }

            audioProgress.finish();
        });

    std::thread automation(
        [&]
        {
            juce::Random random(11);
            const auto& parameters = processor.getParameters();

            for (long n = 0; running; ++n)
            {
                for (auto* parameter : parameters)
                {
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost(random.nextFloat());
                    parameter->endChangeGesture();
                }

                if (automationOutOfRange.isEmpty())
                    automationOutOfRange = parametersOutOfRange(processor);

                automationProgress.step();

                if (n % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }

            automationProgress.finish();
        });

    // The message thread: the editor on the desktop, repainted by its own timer, reopened every
    // half second; the state saved and restored on every slice. It goes on past the end until it
    // has done a few of each: under ThreadSanitizer one slice with a paint in it can take a second.
    constexpr int minEditorOpenings = 3, minRestores = 20;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto editorOpenings = 0, restores = 0;
    auto reopenAt = Clock::now();
    juce::MemoryBlock firstState;
    processor.getStateInformation(firstState);

    while (Clock::now() < end || editorOpenings < minEditorOpenings || restores < minRestores)
    {
        if (Clock::now() >= reopenAt)
        {
            editor.reset();
            editor.reset(processor.createEditorIfNeeded());
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            editor->setVisible(true);
            ++editorOpenings;
            reopenAt = Clock::now() + std::chrono::milliseconds(500);
        }

        juce::MemoryBlock state;
        processor.getStateInformation(state);
        const auto& restored = restores % 3 == 0 ? firstState : state;
        processor.setStateInformation(restored.getData(), static_cast<int>(restored.getSize()));
        ++restores;

        if (messageOutOfRange.isEmpty())
            messageOutOfRange = parametersOutOfRange(processor);

        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        messageProgress.step();
    }

    editor.reset();
    running = false;
    audio.join();
    automation.join();
    messageProgress.finish();

    EXPECT_GT(blocks, 100);
    EXPECT_GT(automationProgress.steps.load(), 10);
    EXPECT_EQ(faults, OutputFaults {});
    EXPECT_EQ(audioAllocations, 0);
    EXPECT_TRUE(audioOutOfRange.isEmpty()) << audioOutOfRange.joinIntoString(", ");
    EXPECT_TRUE(automationOutOfRange.isEmpty()) << automationOutOfRange.joinIntoString(", ");
    EXPECT_TRUE(messageOutOfRange.isEmpty()) << messageOutOfRange.joinIntoString(", ");
    EXPECT_TRUE(parametersOutOfRange(processor).isEmpty());
}
} // namespace

/*
 * Drives the Start switches and the Fly button with mouse events in an on-screen window and checks
 * the parameters they set, the change gestures they report to the host, and how a Fly press
 * reaches the audio engine. The fixture opens the editor as a temporary desktop window, binds an
 * EditorMouse to it and registers a listener that counts gesture begin and end calls. TearDown
 * removes that listener while the processor still exists. One test reads the layout instead,
 * checking that both controls fit the content component and overlap no visible sibling.
 */
#include "EditorControls.h"
#include "EditorMouse.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
namespace controls = flyvane::controls;
using Editor = FlyvaneAudioProcessorEditor;

// Counts the parameter change gestures the processor reports to its listeners; the other two
// callbacks must be overridden and ignore their calls.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++begun;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
    {
        ++ended;
    }
    int begun = 0, ended = 0;
};

// The Start switches and the Fly button in a window on the test display, clicked through the
// window's peer.
class PassStartControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        // The mouse is made only after the window exists and is visible, and it stays bound to
        // this editor.
        mouse.emplace(*editor);
        processor.addListener(&gestures);
    }

    void TearDown() override
    {
        processor.removeListener(&gestures);
    }

    // Reads a parameter as a plain value in its own units, e.g. 2 for the third Start choice.
    float plain(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<Editor> editor;
    // Held in an optional so it can be built in SetUp, after the editor, rather than when the
    // fixture is constructed.
    std::optional<controls::EditorMouse> mouse;
    GestureCounter gestures;
};

TEST_F(PassStartControls, SitInsideTheWindowClearOfEveryOtherControl)
{
    for (const auto* id : { "startSelector", "flyButton" })
    {
        // Among the controls in the window's content, which holds the whole 800 x 500 layout.
        auto* control = controls::find(*editor, id);
        ASSERT_NE(control, nullptr) << id;
        auto& layout = *control->getParentComponent();
        ASSERT_EQ(layout.getComponentID(), "content");
        const auto bounds = control->getBoundsInParent();
        EXPECT_TRUE(layout.getLocalBounds().contains(bounds)) << id;

        for (auto* other : layout.getChildren())
        {
            // Hidden siblings may share the space; only visible ones count as covering.
            if (other != control && other->isVisible())
            {
                EXPECT_FALSE(bounds.intersects(other->getBoundsInParent()))
                    << id << " covers " << other->getComponentID();
            }
        }
    }
}

TEST_F(PassStartControls, EachStartSwitchChoosesItsModeInOneGestureAndFollowsTheHost)
{
    const char* names[] = { "Loop", "Bars", "Cue" };

    for (const auto choice : { 1, 2, 0 })
    {
        SCOPED_TRACE(names[choice]);
        const auto begunBefore = gestures.begun;
        mouse->click(controls::get<juce::ToggleButton>(*editor, juce::String("startButton") + names[choice]));
        EXPECT_EQ(plain(startID), static_cast<float>(choice));
        // One click must open exactly one gesture and close it: begun rises by one and ended
        // catches up with it.
        EXPECT_EQ(gestures.begun, begunBefore + 1);
        EXPECT_EQ(gestures.ended, gestures.begun);
    }

    // A host-side change to 2, the Cue choice; after 50 ms of message handling, only the Cue
    // switch may show as on.
    flyvane::test::setParameter(processor, startID, 2.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    for (int choice = 0; choice < 3; ++choice)
        EXPECT_EQ(
            controls::get<juce::ToggleButton>(*editor, juce::String("startButton") + names[choice]).getToggleState(),
            choice == 2)
            << names[choice];
}

TEST_F(PassStartControls, FlyHoldsFlyOnWhilePressedAndStartsAPass)
{
    // Start is set to Cue and the play head is stopped, so only a Fly press should begin a pass.
    flyvane::test::setParameter(processor, startID, 2.0f);
    processor.prepareToPlay(48000.0, 512);
    flyvane::test::TestPlayHead stopped;
    stopped.isPlaying = false;
    processor.setPlayHead(&stopped);

    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // Each call runs one silent 512-sample block through the processor.
    const auto play = [&]
    {
        block.clear();
        processor.processBlock(block, midi);
    };

    play();
    EXPECT_EQ(processor.engine().pass().position.load(), 0) << "Cue waits for a cue";

    auto& fly = controls::get<juce::Button>(*editor, "flyButton");
    // Fly reads 1 while held and 0 after release, with one gesture spanning press and release.
    mouse->press(fly);
    EXPECT_EQ(plain(flyID), 1.0f);
    EXPECT_EQ(gestures.begun, 1);
    mouse->release(fly);
    EXPECT_EQ(plain(flyID), 0.0f);
    EXPECT_EQ(gestures.ended, 1);

    // Pressed and released between two blocks, the press still counts, once.
    play();
    // The pass moves a full block per call, 512 then 1024, so the single press started exactly one
    // pass that keeps running.
    EXPECT_EQ(processor.engine().pass().position.load(), 512);
    play();
    EXPECT_EQ(processor.engine().pass().position.load(), 1024);
}
} // namespace

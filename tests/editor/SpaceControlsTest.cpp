/*
 * Checks the editor's cue and space controls in a real desktop window: their layout at every zoom
 * and output, which controls sit beside which, the switches that pick a choice, dimming, labels
 * that show a value while held, the output label and the Fly tooltip. The SpaceControls fixture
 * owns the GUI initialiser, the processor, the editor the processor creates, a mouse driver and a
 * GestureCounter that the processor reports change gestures to. Tests that call playInto or set
 * the space parameter before open() get an editor built for that state, and open() may run again
 * to replace the editor. The last output test instead changes the layout while the window is open.
 * Each open() adds the counter as a listener, and TearDown removes it.
 */
#include "EditorControls.h"
#include "EditorLook.h"
#include "EditorMouse.h"
#include "EditorSettings.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TooltipLookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace controls = flyvane::controls;
using Editor = FlyvaneAudioProcessorEditor;

// Counts the begin and end of the change gestures the processor reports, so a test can check that
// one click makes exactly one gesture. The other listener callbacks are ignored.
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
    // Both counts start at zero and only grow, so tests compare a count with its earlier value or
    // with the other count.
    int begun = 0, ended = 0;
};

// The controls of cues and of the course in space, in a window on the test display.
class SpaceControls : public ::testing::Test
{
protected:
    // Runs before the members are destroyed. Since gestures is declared after processor, it is
    // destroyed first, so it is taken off the processor's listeners here.
    void TearDown() override
    {
        processor.removeListener(&gestures);
    }

    void open()
    {
        // Replaces any earlier editor. dynamic_cast gives null if createEditor returns some other
        // type, which the assertion catches.
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        // Put on the desktop as a temporary window and made visible, so the controls are showing
        // and take mouse events.
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        // The mouse driver is rebuilt around each new editor.
        mouse.emplace(*editor);
        processor.addListener(&gestures);
    }

    // Sets the same channel set on the first input bus and the first output bus. setBusesLayout
    // reports false for a layout the processor rejects, and the failure message names the set.
    void playInto(const juce::AudioChannelSet& set)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference(0) = set;
        layout.outputBuses.getReference(0) = set;
        ASSERT_TRUE(processor.setBusesLayout(layout)) << set.getDescription();
    }

    float plain(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    juce::Component& component(const juce::String& id)
    {
        return controls::get<juce::Component>(*editor, id);
    }

    // Declared first, so the framework is running before every other member is built and until
    // after each one is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    // Declared after processor, so the editor is destroyed before the processor it was created by.
    std::unique_ptr<Editor> editor;
    std::optional<controls::EditorMouse> mouse;
    GestureCounter gestures;
};

TEST_F(SpaceControls, EveryControlFitsTheWindowClearOfEveryOtherAtEveryZoomAndOutput)
{
    struct Output
    {
        const char* name;
        juce::AudioChannelSet set;
        float space;
    };
    // Stereo with space at 0 and at 1, and mono with space at 1. The names only label the trace.
    const Output outputs[] = {
        { "stereo", juce::AudioChannelSet::stereo(), 0.0f },
        { "binaural", juce::AudioChannelSet::stereo(), 1.0f },
        { "mono", juce::AudioChannelSet::mono(), 1.0f },
    };

    for (const auto& output : outputs)
    {
        playInto(output.set);
        flyvane::test::setParameter(processor, spaceID, output.space);
        // A new editor for each output, built for that layout and space value.
        open();

        for (const auto zoom : flyvane::EditorSettings::zoomSteps)
        {
            SCOPED_TRACE(juce::String(output.name) + " at " + juce::String(zoom) + " %");
            editor->setZoom(zoom);
            const auto window = editor->getLocalBounds().toFloat();

            // Real bounds as the window draws them, after the zoom's transform.
            std::vector<std::pair<juce::String, juce::Rectangle<float>>> shown;
            // Only the visible direct children of content count. Hidden controls, such as the
            // space switches on mono, are left out.
            for (auto* child : component("content").getChildren())
                if (child->isVisible())
                    shown.emplace_back(child->getComponentID(),
                                       editor->getLocalArea(child, child->getLocalBounds().toFloat()));

            for (size_t i = 0; i < shown.size(); ++i)
            {
                // Each control must lie inside the window, with 0.01 pixel allowed for rounding of
                // the scaled bounds.
                EXPECT_TRUE(window.expanded(0.01f).contains(shown[i].second)) << shown[i].first;
                // j starts at i + 1, so each pair is checked once and no control is checked
                // against itself.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                        << shown[i].first << " and " << shown[j].first;
            }

            // The Fly hint, shown beside the pointer on the button, is one line inside the window.
            auto& fly = component("flyButton");
            // The tooltip look places the Fly text anchored at the button's centre in window
            // coordinates and keeps it within the window's bounds.
            const auto tip = flyvane::TooltipLookAndFeel().getTooltipBounds(
                Editor::flyTooltip, editor->getLocalArea(&fly, fly.getLocalBounds()).getCentre(),
                editor->getLocalBounds());
            EXPECT_TRUE(editor->getLocalBounds().contains(tip));
            // At least as wide as the whole text in the tooltip font means the hint fits on one
            // line.
            EXPECT_GE(static_cast<float>(tip.getWidth()),
                      flyvane::look::textWidth(flyvane::TooltipLookAndFeel::tooltipFont(), Editor::flyTooltip));
        }
    }
}

TEST_F(SpaceControls, TheNewControlsSitBesideTheirKin)
{
    open();
    // True when b comes within gap pixels of a. a's rectangle is grown by gap on every side and
    // tested for overlap with b, both taken in their parents' coordinates.
    const auto near = [this](const char* a, const char* b, int gap)
    {
        const auto bounds = component(a).getBoundsInParent();
        return bounds.expanded(gap).intersects(component(b).getBoundsInParent());
    };

    // Cues beside the Start switches and Fly; the course's controls under ANGLE.
    EXPECT_TRUE(near("triggerSwitches", "flyButton", 12));
    EXPECT_TRUE(near("thresholdSlider", "startSelector", 60));
    EXPECT_TRUE(near("cueMark", "flyButton", 12));
    EXPECT_TRUE(near("pathSwitches", "angleLabel", 12));
    EXPECT_TRUE(near("distanceSlider", "spaceSwitches", 20));
    EXPECT_TRUE(near("heightSlider", "spaceSwitches", 20));
}

TEST_F(SpaceControls, EachSwitchChoosesItsChoiceInOneGestureAndFollowsTheHost)
{
    open();
    struct Row
    {
        const char* prefix;
        const juce::String& id;
        juce::StringArray names;
    };
    const Row rows[] = {
        { "triggerButton", triggerID, flyvane::triggerTexts() },
        { "pathButton", pathID, flyvane::pathTexts() },
        { "spaceButton", spaceID, flyvane::spaceTexts() },
    };

    for (const auto& row : rows)
    {
        // Choice 1 then choice 0, so the second click always moves the value away from what the
        // first one set.
        for (const auto choice : { 1, 0 })
        {
            SCOPED_TRACE(row.prefix + row.names[choice]);
            const auto begunBefore = gestures.begun;
            // A switch's button id is the row prefix followed by the choice's text, e.g. the
            // prefix plus the text at index 1.
            mouse->click(controls::get<juce::ToggleButton>(*editor, row.prefix + row.names[choice]));
            EXPECT_EQ(plain(row.id), static_cast<float>(choice));
            // One click must begin exactly one gesture, and that gesture must have ended when the
            // click returns.
            EXPECT_EQ(gestures.begun, begunBefore + 1);
            EXPECT_EQ(gestures.ended, gestures.begun);
        }

        // When the parameter is set as a host would set it, the buttons follow, and only the one
        // for choice 1 is on.
        flyvane::test::setParameter(processor, row.id, 1.0f);
        for (int choice = 0; choice < row.names.size(); ++choice)
            EXPECT_EQ(controls::get<juce::ToggleButton>(*editor, row.prefix + row.names[choice]).getToggleState(),
                      choice == 1)
                << row.prefix << row.names[choice];
    }
}

TEST_F(SpaceControls, ThresholdIsDimmedUnlessCuesComeFromTheAudio)
{
    open();
    for (const auto trigger : { 1.0f, 0.0f, 1.0f })
    {
        flyvane::test::setParameter(processor, triggerID, trigger);
        for (const auto* id : { "thresholdSlider", "thresholdLabel" })
            EXPECT_NEAR(component(id).getAlpha(), trigger > 0.5f ? 1.0f : 0.5f, 0.01f) << id << " " << trigger;
    }
}

TEST_F(SpaceControls, KnobLabelsShowTheirValueWhileHeldAndPitchSaysNoDopplerOnAnOrbit)
{
    struct Case
    {
        const juce::String& id;
        float path;
        const char* held;
        const char* name;
    };
    // Each held text is the parameter's value in its own format. Pitch on path 1 shows words
    // instead of a number.
    const Case cases[] = {
        { distanceID, 0.0f, "25.00 %", "DISTANCE" },     { heightID, 0.0f, "0 deg", "HEIGHT" },
        { thresholdID, 0.0f, "-24.00 dB", "THRESHOLD" }, { pitchID, 0.0f, "50.00 %", "PITCH" },
        { pitchID, 1.0f, "no Doppler", "PITCH" },
    };

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " on path " + juce::String(c.path));
        // Path is set first because the pitch text depends on it.
        flyvane::test::setParameter(processor, pathID, c.path);
        auto& knob = controls::slider(*editor, c.id);
        auto& label = controls::label(*editor, c.id);
        // The label shows the name at rest, the value while the mouse is down on the knob, and the
        // name again after release.
        EXPECT_EQ(label.getText(), c.name);
        mouse->press(knob);
        EXPECT_EQ(label.getText(), c.held);
        mouse->release(knob);
        EXPECT_EQ(label.getText(), c.name);
    }
}

TEST_F(SpaceControls, ShowsTheOutputAndTheSpaceSwitchOnlyWhereTheOutputIsStereo)
{
    struct Case
    {
        juce::AudioChannelSet set;
        float space;
        const char* name;
        bool spaceShown;
        bool viewFromAbove;
    };
    // The space switches show only on stereo, and the course view only on stereo with space at 1.
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), 0.0f, "Stereo", true, false },
        { juce::AudioChannelSet::stereo(), 1.0f, "Stereo", true, true },
        { juce::AudioChannelSet::mono(), 1.0f, "Mono", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + " " + juce::String(c.space));
        playInto(c.set);
        flyvane::test::setParameter(processor, spaceID, c.space);
        open();
        EXPECT_EQ(controls::get<juce::Label>(*editor, "outputFormatLabel").getText(),
                  juce::String("Output: ") + c.name);
        EXPECT_EQ(component("spaceSwitches").isVisible(), c.spaceShown);
        EXPECT_EQ(component("courseView").isVisible(), c.viewFromAbove);
    }

    // The window follows a change of the output while it is open.
    playInto(juce::AudioChannelSet::stereo());
    open();
    EXPECT_TRUE(component("courseView").isVisible());
    // The layout changes while the window is open, and the editor must follow without being
    // reopened.
    playInto(juce::AudioChannelSet::mono());
    auto& shownOutput = controls::get<juce::Label>(*editor, "outputFormatLabel");
    // The label changes by way of the message loop. The test pumps the loop in 50 ms slices, up to
    // 60 times (3 s at most), and stops as soon as the label shows mono.
    for (int wait = 0; wait < 60 && shownOutput.getText() != "Output: Mono"; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(controls::get<juce::Label>(*editor, "outputFormatLabel").getText(), "Output: Mono");
    EXPECT_FALSE(component("spaceSwitches").isVisible());
    EXPECT_FALSE(component("courseView").isVisible());
}

TEST_F(SpaceControls, FlyHintIsOneLineAboutBlocksAndMidiShownByTheWindowsTooltip)
{
    open();
    const juce::String tip = Editor::flyTooltip;
    EXPECT_EQ(controls::get<juce::Button>(*editor, "flyButton").getTooltip(), tip);
    // containsAnyOf checks each character, so neither a carriage return nor a line feed may
    // appear.
    EXPECT_FALSE(tip.containsAnyOf("\r\n"));
    for (const auto* word : { "once per host block", "MIDI notes", "sample-exact", "hold Fly" })
        EXPECT_TRUE(tip.contains(word)) << word;

    // A tooltip window in the editor, in the editor's look.
    int windows = 0;
    // Only the editor's direct children are searched. Exactly one of them must be a TooltipWindow,
    // and it must use the tooltip look.
    for (auto* child : editor->getChildren())
        if (auto* tooltips = dynamic_cast<juce::TooltipWindow*>(child))
        {
            ++windows;
            EXPECT_NE(dynamic_cast<flyvane::TooltipLookAndFeel*>(&tooltips->getLookAndFeel()), nullptr);
        }
    EXPECT_EQ(windows, 1);
}
} // namespace

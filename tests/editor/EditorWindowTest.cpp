/*
 * Tests the editor window: it opens at a fixed 800 by 500 that cannot be resized, and each control
 * in the layout table sits at its bounds with its look-and-feel, in a fixed paint order under one
 * content component. Most tests open an editor from the fixture's processor and find controls by
 * component ID through the controls helpers. Further tests check that controls follow their
 * parameters, that opening writes nothing back to the processor, that typefaces are shared across
 * editors and processor instances, that closing in the middle of a label edit leaves no trace, and
 * how milliseconds become text.
 */
#include "EditorControls.h"
#include "EditorPictures.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;

// Which look-and-feel class a control is expected to carry; hasLook maps each value to one flyvane
// class.
enum class Look
{
    largeRotary,
    smallRotary,
    horizontal,
    syncButton,
    label
};

// True only when the component's current look-and-feel casts to the class the Look names.
bool hasLook(juce::Component& c, Look look)
{
    auto* lf = &c.getLookAndFeel();
    switch (look)
    {
    case Look::largeRotary:
        return dynamic_cast<flyvane::LargeRotarySliderLookAndFeel*>(lf) != nullptr;
    case Look::smallRotary:
        return dynamic_cast<flyvane::SmallRotarySliderLookAndFeel*>(lf) != nullptr;
    case Look::horizontal:
        return dynamic_cast<flyvane::HorizontalSliderLookAndFeel*>(lf) != nullptr;
    case Look::syncButton:
        return dynamic_cast<flyvane::SyncButtonLookAndFeel*>(lf) != nullptr;
    case Look::label:
        return dynamic_cast<flyvane::LabelLookAndFeel*>(lf) != nullptr;
    }
    // Reached only for a value outside the five enumerators, since every case returns.
    return false;
}

// Every control by its component ID, in the order the editor adds them, which is also their paint
// order.
struct Control
{
    const char* id;
    // Bounds relative to the control's parent, the content component, compared with getBounds.
    juce::Rectangle<int> bounds;
    Look look;
    const char* parameterOrText; // a slider's or the switch's parameter, a label's name
};

// The speedBpm and speedFree pairs share the same bounds because only one of each pair is visible
// at a time, as the speed-sync test checks; each label's parameterOrText is the text it must show.
const Control layout[] = {
    { "angleSlider", { 55, 168, 100, 100 }, Look::largeRotary, "angle" },
    { "angleLabel", { 56, 275, 100, 20 }, Look::label, "ANGLE" },
    { "speedBpmSlider", { 644, 168, 100, 100 }, Look::largeRotary, "speedBpm" },
    { "speedBpmLabel", { 645, 275, 100, 20 }, Look::label, "SPEED" },
    { "speedFreeSlider", { 644, 168, 100, 100 }, Look::largeRotary, "speedFree" },
    { "speedFreeLabel", { 645, 275, 100, 20 }, Look::label, "SPEED" },
    { "speedSyncButton", { 673, 302, 50, 20 }, Look::syncButton, "speedSync" },
    { "volSlider", { 306, 366, 37, 37 }, Look::smallRotary, "vol" },
    { "volLabel", { 291, 404, 70, 20 }, Look::label, "VOL" },
    { "pitchSlider", { 381, 366, 37, 37 }, Look::smallRotary, "pitch" },
    { "pitchLabel", { 366, 404, 70, 20 }, Look::label, "PITCH" },
    { "verbSlider", { 456, 366, 37, 37 }, Look::smallRotary, "verb" },
    { "verbLabel", { 441, 404, 70, 20 }, Look::label, "VERB" },
    { "inputSlider", { 16, 455, 178, 15 }, Look::horizontal, "input" },
    { "inputLabel", { 56, 473, 100, 20 }, Look::label, "IN" },
    { "mixSlider", { 311, 455, 178, 15 }, Look::horizontal, "mix" },
    { "mixLabel", { 350, 473, 100, 20 }, Look::label, "MIX" },
    { "outputSlider", { 605, 455, 178, 15 }, Look::horizontal, "output" },
    { "outputLabel", { 645, 473, 100, 20 }, Look::label, "OUT" },
};

namespace controls = flyvane::controls;

// The GUI initialiser is declared before the processor, so it is built first and, members being
// destroyed in reverse order, torn down after it.
class EditorWindow : public ::testing::Test
{
protected:
    // The caller owns the editor; dropping the returned pointer deletes it, closing the window.
    std::unique_ptr<Editor> open(FlyvaneAudioProcessor& p)
    {
        auto* editor = dynamic_cast<Editor*>(p.createEditor());
        EXPECT_NE(editor, nullptr);
        return std::unique_ptr<Editor>(editor);
    }

    // Opens an editor on the fixture's own processor.
    std::unique_ptr<Editor> open()
    {
        return open(processor);
    }

    // Sets a parameter by its plain, unnormalised value through the shared test helper.
    void setPlain(const juce::String& id, float value)
    {
        flyvane::test::setParameter(processor, id, value);
    }

    // A snapshot of every parameter's plain value, for comparing before and after.
    flyvane::test::PlainValues plainValues() const
    {
        return flyvane::test::parameterValues(processor);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
};

TEST_F(EditorWindow, OpensAtEightHundredByFiveHundredAndCannotBeResized)
{
    // Two openings on the same processor, so the size must not depend on an earlier editor.
    for (int opening = 0; opening < 2; ++opening)
    {
        const auto editor = open();
        EXPECT_EQ(editor->getWidth(), 800);
        EXPECT_EQ(editor->getHeight(), 500);
        EXPECT_FALSE(editor->isResizable());
    }
}

// What every plug-in format makes: the processor with this window.
TEST_F(EditorWindow, ThePlugInsEntryMakesAProcessorThatOpensThisWindow)
{
    const std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    ASSERT_NE(dynamic_cast<FlyvaneAudioProcessor*>(plugin.get()), nullptr);
    EXPECT_TRUE(plugin->hasEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> window(plugin->createEditor());
    EXPECT_NE(dynamic_cast<Editor*>(window.get()), nullptr);
}

TEST_F(EditorWindow, EveryControlSitsAtItsBoundsWithItsLookAndFeel)
{
    const auto editor = open();

    // The controls are the children of the window's one content component, which the zoom scales,
    // painted in this order; beside it is only the window's tooltip window.
    ASSERT_EQ(editor->getNumChildComponents(), 2);
    // The tooltip window is the later child, so it paints over the content.
    auto* tooltips = editor->getChildComponent(1);
    ASSERT_NE(dynamic_cast<juce::TooltipWindow*>(tooltips), nullptr) << "on top of everything";
    auto& content = *editor->getChildComponent(0);
    EXPECT_EQ(content.getComponentID(), "content");
    // The content keeps the unzoomed 800 by 500 at the origin.
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(800, 500));
    // The actual order comes from the content's children; the expected one is the layout table
    // followed by controls placed in other tests.
    std::vector<juce::String> paintOrder, expectedOrder;
    for (auto* child : content.getChildren())
        paintOrder.push_back(child->getComponentID());
    for (const auto& c : layout)
        expectedOrder.push_back(c.id);
    // The controls that came after the design's, placed in PassStartControlsTest and PresetBarTest.
    expectedOrder.push_back("startSelector");
    expectedOrder.push_back("flyButton");
    // Cues and the course in space, placed in SpaceControlsTest.
    for (const auto* id :
         { "triggerSwitches", "thresholdSlider", "thresholdLabel", "cueMark", "pathSwitches", "spaceSwitches",
           "distanceSlider", "distanceLabel", "heightSlider", "heightLabel", "outputFormatLabel", "courseView" })
        expectedOrder.push_back(id);
    expectedOrder.push_back("presetBar");
    // Stops here on a mismatch, before the per-control checks.
    ASSERT_EQ(paintOrder, expectedOrder);

    for (const auto& c : layout)
    {
        auto* child = controls::find(*editor, c.id);
        SCOPED_TRACE(c.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getBounds(), c.bounds);
        EXPECT_TRUE(hasLook(*child, c.look));

        // Sliders and labels are told apart by cast; the layout's only other entry is the sync
        // toggle.
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
        {
            EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ(slider->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
            // The horizontal look goes with LinearHorizontal; both rotary looks go with
            // RotaryVerticalDrag.
            EXPECT_EQ(slider->getSliderStyle(),
                      c.look == Look::horizontal ? juce::Slider::LinearHorizontal : juce::Slider::RotaryVerticalDrag);
        }
        else if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            // Labels open for typing on one click and keep what was typed when focus leaves.
            EXPECT_EQ(label->getJustificationType(), juce::Justification(juce::Justification::centred));
            EXPECT_TRUE(label->isEditableOnSingleClick());
            EXPECT_FALSE(label->isEditableOnDoubleClick());
            EXPECT_FALSE(label->doesLossOfFocusDiscardChanges());
        }
        else
        {
            auto* button = dynamic_cast<juce::ToggleButton*>(child);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getButtonText(), "Sync");
            EXPECT_EQ(button->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
        }
    }
}

TEST_F(EditorWindow, EveryControlFollowsItsParameter)
{
    const auto editor = open();

    for (const auto& c : layout)
    {
        auto* child = controls::find(*editor, c.id);
        // An entry whose parameterOrText names no parameter is skipped; label entries hold display
        // names.
        auto* parameter = processor.apvts.getParameter(c.parameterOrText);
        if (parameter == nullptr)
            continue;

        SCOPED_TRACE(c.id);
        ASSERT_NE(child, nullptr);
        // Both ends of the range and one point inside it.
        for (const float normalised : { 0.0f, 0.3f, 1.0f })
        {
            parameter->setValueNotifyingHost(normalised);
            // The plain value the control should show: on a linear range from 0 to 100, 0.3 gives
            // 30.
            const auto plain = parameter->convertFrom0to1(normalised);

            if (auto* slider = dynamic_cast<juce::Slider*>(child))
            {
                EXPECT_NEAR(slider->getValue(), plain, 1e-3);
                EXPECT_NEAR(slider->getMinimum(), parameter->getNormalisableRange().start, 1e-6);
                EXPECT_NEAR(slider->getMaximum(), parameter->getNormalisableRange().end, 1e-6);
            }
            else if (auto* button = dynamic_cast<juce::Button*>(child))
            {
                // A toggle is on for plain values of 0.5 and above.
                EXPECT_EQ(button->getToggleState(), plain >= 0.5f);
            }
        }
    }
}

TEST_F(EditorWindow, ShowsTheSpeedKnobThatSpeedSyncSelectsAndCountsHalfAsOff)
{
    struct Case
    {
        float rawSync;
        bool syncedShown;
    };
    // A raw value of 1 shows the synced knob, 0 the free one, and 0.5 counts as off.
    for (const auto c : { Case { 1.0f, true }, Case { 0.0f, false }, Case { 0.5f, false } })
    {
        // The parameter itself snaps to 0 or 1, so the in-between raw value is written directly.
        processor.apvts.getParameter(speedSyncID)->setValueNotifyingHost(c.rawSync > 0.0f ? 1.0f : 0.0f);
        // Written after the parameter's own write, so the raw value the editor reads is the
        // in-between one.
        processor.apvts.getRawParameterValue(speedSyncID)->store(c.rawSync);

        // Opened only after the store, so the initial visibility comes from the raw value.
        const auto editor = open();
        SCOPED_TRACE(c.rawSync);
        EXPECT_EQ(controls::slider(*editor, speedBpmID).isVisible(), c.syncedShown);
        EXPECT_EQ(controls::label(*editor, speedBpmID).isVisible(), c.syncedShown);
        EXPECT_EQ(controls::slider(*editor, speedFreeID).isVisible(), !c.syncedShown);
        EXPECT_EQ(controls::label(*editor, speedFreeID).isVisible(), !c.syncedShown);
    }
}

// Counts value changes and gesture starts alike; any count means opening wrote to the host.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++changes;
    }
    // Changes to the processor as a whole are not counted.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++changes;
    }
    int changes = 0;
};

TEST_F(EditorWindow, OpeningChangesNoParameterAndEveryLabelShowsItsName)
{
    // Values off their defaults and off the sliders' grid, so any write-back would show.
    setPlain(angleID, 123.0f);
    setPlain(speedBpmID, 3.0f);
    setPlain(speedFreeID, 4321.0f);
    setPlain(volID, 12.34f);
    setPlain(pitchID, 0.0f);
    setPlain(verbID, 99.99f);
    setPlain(inputID, -7.25f);
    setPlain(mixID, 33.33f);
    setPlain(outputID, 11.5f);
    // Taken before the listener is added, so the setup writes above are not counted.
    const auto before = plainValues();

    ParameterChangeCounter counter;
    processor.addListener(&counter);
    {
        const auto editor = open();
        for (const auto& c : layout)
        {
            if (auto* label = dynamic_cast<juce::Label*>(controls::find(*editor, c.id)))
            {
                // Every label shows its name, held in the table's parameterOrText.
                EXPECT_EQ(label->getText(), c.parameterOrText) << c.id;
            }
        }

        // Runs the message loop for 50 ms so that anything the editor posts after opening is
        // counted too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    // The processor outlives this listener, so it is removed before the test ends.
    processor.removeListener(&counter);

    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(plainValues(), before);
}

TEST_F(EditorWindow, TypefacesAreCreatedOnceAcrossEditorsAndInstances)
{
    struct Faces
    {
        juce::Typeface* regular;
        juce::Typeface* regularBig;
        juce::Typeface* bold;
    };
    // Three labels in three fonts: vol at 13, input at 17 and angle at 18 in bold.
    const auto facesOf = [](Editor& e)
    {
        const auto face = [&](const juce::String& id)
        { return controls::label(e, id).getFont().getTypefacePtr().get(); };
        return Faces { face(volID), face(inputID), face(angleID) };
    };

    // A second processor instance, to show the faces are shared beyond one processor.
    FlyvaneAudioProcessor secondInstance { FlyvaneAudioProcessorEditor::create };
    auto first = open();
    const auto second = open(secondInstance);
    const auto faces = facesOf(*first);
    // The first editor closes before the reopening, while the second stays open.
    first.reset();
    const auto reopened = open();

    // The regular and bigger regular faces are distinct typeface objects.
    EXPECT_NE(faces.regular, faces.regularBig);
    EXPECT_NE(faces.regular, faces.bold);
    EXPECT_EQ(faces.regular->getName(), "DM Sans");
    EXPECT_EQ(faces.bold->getName(), "DM Sans");
    EXPECT_TRUE(faces.bold->getStyle().containsIgnoreCase("bold"));

    for (auto* e : { second.get(), reopened.get() })
    {
        const auto later = facesOf(*e);
        // Equal pointers mean the same typeface object was reused, not created again.
        EXPECT_EQ(later.regular, faces.regular);
        EXPECT_EQ(later.regularBig, faces.regularBig);
        EXPECT_EQ(later.bold, faces.bold);
    }

    const auto fontOf = [&](const juce::String& id) { return controls::label(*reopened, id).getFont(); };
    EXPECT_FLOAT_EQ(fontOf(volID).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(fontOf(inputID).getHeight(), 17.0f);
    EXPECT_FLOAT_EQ(fontOf(angleID).getHeight(), 18.0f);
}

TEST_F(EditorWindow, ClosesCleanlyWhileALabelIsBeingEdited)
{
    const auto before = plainValues();
    auto editor = open();
    // On the desktop with a title bar and brought to front, so the label's text field can take
    // focus.
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    editor->toFront(true);
    // Lets the window appear and take focus before the edit starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    auto* label = &controls::label(*editor, volID);
    label->showEditor();
    auto* textEditor = label->getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    EXPECT_TRUE(hasLook(*textEditor, Look::label)) << "the open field is drawn by the label's look";
    // Typed without notification, so the edit is still open and unsent when the editor is deleted.
    textEditor->setText("75", false);

    // JUCE only reports a control left attached to a dying look-and-feel through a debug
    // assertion; builds that compile assertions in catch it here.
    testing::internal::CaptureStderr();
    editor.reset();
    const auto log = testing::internal::GetCapturedStderr();

    // Such an assertion message names the look-and-feel source file, so its absence from the log
    // passes.
    EXPECT_EQ(log.find("juce_LookAndFeel.cpp"), std::string::npos) << log;
    // No focus is left pointing at a deleted component.
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    // The typed 75 never reached the volume parameter.
    EXPECT_EQ(plainValues(), before);
}

TEST(FormatMsToString, ShowsMillisecondsBelowOneSecondAndSecondsFromThere)
{
    struct Case
    {
        float ms;
        const char* text;
    };
    // Below 1000 ms the text is milliseconds with two decimals, except 0.004 which shows as "0
    // ms"; from 1000 it is seconds, so 1234 gives "1.23 s"; negative values stay in milliseconds.
    for (const auto c : { Case { 0.004f, "0 ms" }, Case { 250.0f, "250.00 ms" }, Case { 999.0f, "999.00 ms" },
                          Case { 1000.0f, "1.00 s" }, Case { 1234.0f, "1.23 s" }, Case { 10000.0f, "10.00 s" },
                          Case { -5.0f, "-5.00 ms" } })
        EXPECT_EQ(flyvane::ValueText::formatMs(c.ms), c.text) << c.ms;
}
} // namespace

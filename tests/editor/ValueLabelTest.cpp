/*
 * Tests the value labels under the editor's knobs and sliders. A label shows its control's name at
 * rest and the value in the control's format during a drag or after automation of a speed. A
 * single click on it opens a text field for typing a value. Control ties a parameter id to the
 * name its label shows, readBack and tolerance turn a label's text back into the parameter's unit,
 * and ParameterChangeCounter counts parameter callbacks. The ValueLabels fixture builds the editor
 * in SetUp without a window. Mouse tests call openWindow and typing tests call openFocusedWindow
 * first. enter() chains the click, the checks on the opened field, the typing, the end key and the
 * wait for the field to close.
 */
#include "EditorControls.h"
#include "EditorMouse.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <thread>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;

namespace controls = flyvane::controls;

// A slider or knob with its value label, both found through the parameter's ID.
struct Control
{
    // The parameter id, which also finds the knob and its label.
    const char* id;
    // The text the label shows at rest.
    const char* name;
};

const Control angle { "angle", "ANGLE" };
const Control speedBpm { "speedBpm", "SPEED" };
const Control speedFree { "speedFree", "SPEED" };
const Control vol { "vol", "VOL" };
const Control pitch { "pitch", "PITCH" };
const Control verb { "verb", "VERB" };
const Control input { "input", "IN" };
const Control mix { "mix", "MIX" };
const Control output { "output", "OUT" };

// A label's value text read back into the parameter's unit, and how close that text can be.
float readBack(const Control& c, const juce::String& text)
{
    // Controls are told apart by address, so only the speedBpm object takes this branch. A note
    // text maps to its index in the note value list, and a text not in the list maps to -1.
    if (&c == &speedBpm)
        return static_cast<float>(flyvane::noteValueTexts().indexOf(text));
    // Reads the leading number. A text ending in " s" is in seconds and becomes milliseconds, e.g.
    // "1.23 s" gives 1230.
    return text.getFloatValue() * (text.endsWith(" s") ? 1000.0f : 1.0f);
}

float tolerance(const Control& c, const juce::String& text)
{
    if (&c == &speedBpm)
        return 0.0f;
    if (&c == &angle)
        return 0.5f;
    return text.endsWith(" s") ? 5.0f : 0.005f;
}

// Counts every parameter change the processor reports once countParameterChanges has attached it.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++changes;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

// The editor in a window of its own, driven through the framework's mouse source and key
// handling as the operating system would drive it.
class ValueLabels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor exists without a window here. That is enough for tests that call the drag
        // callbacks or set parameters directly.
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        mouse.emplace(*editor);
    }

    void TearDown() override
    {
        // Detaches the counter before the members are destroyed. Only countParameterChanges ever
        // attaches it.
        processor.removeListener(&counter);
    }

    // A window the window manager leaves alone, so it never takes the keyboard focus from
    // another test; mouse events need no focus.
    void openWindow()
    {
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
    }

    // Typing needs the keyboard focus, which arrives from the X server a moment later.
    void openFocusedWindow()
    {
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        // Brings the window to the front and pumps the message loop every 20 ms until the peer
        // reports focus or 5 s pass.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!editor->getPeer()->isFocused() && juce::Time::getMillisecondCounter() < deadline)
        {
            editor->toFront(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        ASSERT_TRUE(editor->getPeer()->isFocused());
    }

    juce::Slider& knob(const Control& c)
    {
        return controls::slider(*editor, c.id);
    }

    juce::Label& label(const Control& c)
    {
        return controls::label(*editor, c.id);
    }

    juce::ToggleButton& syncSwitch()
    {
        return controls::button(*editor, speedSyncID);
    }

    void setPlain(const juce::String& id, float value)
    {
        flyvane::test::setParameter(processor, id, value);
    }

    float plain(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    flyvane::test::PlainValues plainValues() const
    {
        return flyvane::test::parameterValues(processor);
    }

    void countParameterChanges()
    {
        // Reset before attaching, so the count covers only the calls that follow.
        counter.changes = 0;
        processor.addListener(&counter);
    }

    void sendMouse(juce::Point<float> positionInEditor, bool buttonDown)
    {
        mouse->send(positionInEditor, buttonDown);
    }

    static juce::Point<float> centreOf(juce::Component& c)
    {
        return c.getBounds().getCentre().toFloat();
    }

    // Where the knob or slider can be grabbed without moving its value.
    juce::Point<float> grabPoint(juce::Slider& slider)
    {
        // On a horizontal slider the thumb sits at the x of the current value and at half the
        // height, in the parent's coordinates. A press there leaves the value alone. Other sliders
        // are grabbed at their centre.
        if (slider.isHorizontal())
            return slider.getPosition().toFloat() + juce::Point<float>(slider.getPositionOfValue(slider.getValue()),
                                                                       static_cast<float>(slider.getHeight()) / 2.0f);
        return centreOf(slider);
    }

    void click(juce::Component& c)
    {
        // A press and release at the centre with no movement in between is a click.
        sendMouse(centreOf(c), true);
        sendMouse(centreOf(c), false);
    }

    void type(const juce::String& text)
    {
        // Each character goes to the peer as a key press whose code is the character itself, with
        // no modifiers, as typing would send it.
        for (const auto character : text)
            editor->getPeer()->handleKeyPress(juce::KeyPress(static_cast<int>(character), {}, character));
    }

    void pressKey(int keyCode)
    {
        editor->getPeer()->handleKeyPress(juce::KeyPress(keyCode));
    }

    // The field reports Return and Escape through the message loop.
    void waitUntilClosed(juce::Label& l)
    {
        // Pumps the message loop in 10 ms slices for at most 3 s, until the label stops editing.
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;
        while (l.isBeingEdited() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_FALSE(l.isBeingEdited());
    }

    // Clicks the label, checks what the field opens with, types and ends with Return or Escape.
    void enter(const Control& c, const juce::String& opensWith, const juce::String& typed, int endKey)
    {
        auto& l = label(c);
        click(l);
        auto* field = l.getCurrentTextEditor();
        ASSERT_NE(field, nullptr) << "a single click opens the field";
        EXPECT_EQ(field->getText(), opensWith);
        // The whole text is selected when the field opens, so typed text replaces it.
        EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, opensWith.length())) << "all selected";
        type(typed);
        // Typing nothing leaves the opened text in place, and the end key then acts on it
        // unchanged.
        EXPECT_EQ(field->getText(), typed.isEmpty() ? opensWith : typed) << "typing replaces the selection";
        pressKey(endKey);
        waitUntilClosed(l);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<Editor> editor;
    ParameterChangeCounter counter;
    std::optional<controls::EditorMouse> mouse;
};

//==============================================================================
TEST_F(ValueLabels, ShowTheValueInTheControlsFormatAsADragStartsAndTheNameAsItEnds)
{
    struct Case
    {
        const Control& control;
        float value;
        const char* text;
    };
    // Each control shows its value in its own format; the formats themselves are pinned on
    // ValueText. Values next to zero are clamped and snapped by the parameter first, which for the
    // decibel parameters lands a few float steps away from zero; the texts must not show "-0.00".
    const Case cases[] = {
        { angle, 45.0f, "45 deg" }, { angle, -0.4f, "0 deg" },      { vol, 50.0f, "50.00 %" },
        { vol, -0.004f, "0 %" },    { pitch, 12.34f, "12.34 %" },   { verb, 0.006f, "0.01 %" },
        { mix, 0.004f, "0.00 %" },  { input, -3.5f, "-3.50 dB" },   { input, -0.004f, "0 dB" },
        { input, 0.004f, "0 dB" },  { output, -0.01f, "-0.01 dB" }, { speedFree, 1234.0f, "1.23 s" },
        { speedBpm, 10.0f, "1/8" }, { speedBpm, 21.0f, "8 BARS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.control.id) + " " + juce::String(c.value));
        setPlain(c.control.id, c.value);

        // The drag callbacks are called directly, with no window or mouse involved.
        knob(c.control).onDragStart();
        EXPECT_EQ(label(c.control).getText(), c.text);
        knob(c.control).onDragEnd();
        EXPECT_EQ(label(c.control).getText(), c.control.name);
    }
}

TEST_F(ValueLabels, FollowADragOfTheirControlWhileTheButtonIsHeld)
{
    struct Case
    {
        const Control& control;
        float start;
        const char* startText;
    };
    const Case cases[] = {
        { angle, 45.0f, "45 deg" },   { speedBpm, 10.0f, "1/8" },  { speedFree, 250.0f, "250.00 ms" },
        { vol, 50.0f, "50.00 %" },    { pitch, 20.0f, "20.00 %" }, { verb, 80.0f, "80.00 %" },
        { input, -6.0f, "-6.00 dB" }, { mix, 40.0f, "40.00 %" },   { output, 3.0f, "3.00 dB" },
    };
    openWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control.id);
        // The sync switch decides which speed knob is visible: 0 shows speedFree and 1 shows
        // speedBpm. Setting it this way keeps the knob under test showing.
        setPlain(speedSyncID, std::strcmp(c.control.id, "speedFree") == 0 ? 0.0f : 1.0f);
        setPlain(c.control.id, c.start);
        auto& slider = knob(c.control);
        auto& l = label(c.control);
        ASSERT_TRUE(slider.isShowing());

        const auto from = grabPoint(slider);
        sendMouse(from, true);
        EXPECT_EQ(l.getText(), c.startText) << "the drag starts at the current value";

        // Horizontal sliders are dragged 40 px right and the others 60 px up, and either move must
        // raise the value.
        const auto to =
            from + (slider.isHorizontal() ? juce::Point<float>(40.0f, 0.0f) : juce::Point<float>(0, -60.0f));
        sendMouse(to, true);
        const auto moved = plain(c.control.id);
        EXPECT_GT(moved, c.start) << "the drag moves the parameter";
        EXPECT_NEAR(readBack(c.control, l.getText()), moved, tolerance(c.control, l.getText()))
            << "the label follows the value while the button is held: " << l.getText();

        sendMouse(to, false);
        EXPECT_EQ(l.getText(), c.control.name);
        // Release brings back the name and keeps the value the drag reached.
        EXPECT_FLOAT_EQ(plain(c.control.id), moved);
    }
}

TEST_F(ValueLabels, AutomationLeavesTheLabelsOfTheSevenOtherControlsAtTheirNames)
{
    // Each control is set twice, so the label sees a change from a value that was itself set. The
    // speeds are left out because they do show automation.
    for (const auto* c : { &angle, &vol, &pitch, &verb, &input, &mix, &output })
    {
        setPlain(c->id, 7.0f);
        setPlain(c->id, 3.0f);
        EXPECT_EQ(label(*c).getText(), c->name) << c->id;
    }
}

TEST_F(ValueLabels, AutomationOfEitherSpeedShowsInItsLabelUntilADragOfThatKnobEnds)
{
    setPlain(speedBpmID, 12.0f);
    EXPECT_EQ(label(speedBpm).getText(), "1/4 T");
    setPlain(speedFreeID, 250.0f);
    EXPECT_EQ(label(speedFree).getText(), "250.00 ms");

    // A host automates from its own thread; the change reaches the label on the message thread.
    std::thread host([this] { setPlain(speedFreeID, 2500.0f); });
    host.join();
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (label(speedFree).getText() != "2.50 s" && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(label(speedFree).getText(), "2.50 s");

    // Ending a drag of speedFree resets only its own label, and the bpm label keeps "1/4 T".
    knob(speedFree).onDragEnd();
    EXPECT_EQ(label(speedFree).getText(), "SPEED");
    EXPECT_EQ(label(speedBpm).getText(), "1/4 T");
}

//==============================================================================
TEST_F(ValueLabels, TypedPercentIsClampedAndTextThatIsNoNumberSetsZero)
{
    struct Case
    {
        const char* typed;
        float vol;
    };
    openFocusedWindow();

    // 150 and 1e999 clamp to 100, -3 clamps to 0, text that is no number gives 0, and 12.345
    // rounds to 12.35.
    for (const auto c : { Case { "75", 75.0f }, Case { "150", 100.0f }, Case { "abc", 0.0f }, Case { "-3", 0.0f },
                          Case { "12.345 %", 12.35f }, Case { "1e999", 100.0f } })
    {
        SCOPED_TRACE(c.typed);
        setPlain(volID, 50.0f);
        enter(vol, "50.00 %", c.typed, juce::KeyPress::returnKey);
        EXPECT_NEAR(plain(volID), c.vol, 1e-4);
        EXPECT_EQ(label(vol).getText(), "VOL");
    }
}

TEST_F(ValueLabels, TypingTheNameOrPressingEscapeChangesNothing)
{
    struct Case
    {
        const Control& control;
        const char* opensWith;
        const char* typed;
        int endKey;
        const char* shownAfter;
    };
    const Case cases[] = {
        { vol, "50.00 %", "VOL", juce::KeyPress::returnKey, "VOL" },
        { input, "0 dB", "IN", juce::KeyPress::returnKey, "IN" },
        { vol, "50.00 %", "75", juce::KeyPress::escapeKey, "VOL" },
        { mix, "100.00 %", "3", juce::KeyPress::escapeKey, "MIX" },
        { angle, "45", "ANGLE", juce::KeyPress::returnKey, "ANGLE" },
        { angle, "45", "90", juce::KeyPress::escapeKey, "ANGLE" },
        { speedBpm, "1/8", "1/4", juce::KeyPress::escapeKey, "1/8" },
    };
    openFocusedWindow();
    // Takes a snapshot of every parameter and starts a fresh change count. Neither may move across
    // all the cases.
    const auto before = plainValues();
    countParameterChanges();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.control.id) + " " + c.typed);
        enter(c.control, c.opensWith, c.typed, c.endKey);
        EXPECT_EQ(label(c.control).getText(), c.shownAfter);
    }

    EXPECT_EQ(plainValues(), before);
    EXPECT_EQ(counter.changes, 0);
}

TEST_F(ValueLabels, TypedAngleOpensAsABareNumberAndShowsTheValueTheAngleTook)
{
    struct Case
    {
        const char* typed;
        float angle;
        const char* shown;
    };
    openFocusedWindow();

    // 400 clamps to 360, -20 to 0, 90.4 takes 90, and text that is no number gives 0. The label
    // then shows the angle taken.
    for (const auto c : { Case { "400", 360.0f, "360 deg" }, Case { "-20", 0.0f, "0 deg" },
                          Case { "90.4", 90.0f, "90 deg" }, Case { "abc", 0.0f, "0 deg" } })
    {
        SCOPED_TRACE(c.typed);
        setPlain(angleID, 45.0f);
        // An entry leaves the label showing the value, so the drag end returns it to its name
        // before each case.
        knob(angle).onDragEnd();
        enter(angle, "45", c.typed, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ(plain(angleID), c.angle);
        EXPECT_EQ(label(angle).getText(), c.shown);
    }

    // Once it shows a value, the label keeps up with the angle until a drag of the knob ends.
    setPlain(angleID, 200.0f);
    EXPECT_EQ(label(angle).getText(), "200 deg");
    knob(angle).onDragEnd();
    EXPECT_EQ(label(angle).getText(), "ANGLE");
    setPlain(angleID, 100.0f);
    EXPECT_EQ(label(angle).getText(), "ANGLE");
}

TEST_F(ValueLabels, TypedNoteMustNameANoteValueExactly)
{
    struct Case
    {
        const char* typed;
        float index;
    };
    openFocusedWindow();

    // Only the exact texts "1/4" (index 13) and "8 BARS" (index 21) are taken. A trailing space,
    // lower case, a bare index or empty text leave the index at 10.
    for (const auto c : { Case { "1/4", 13.0f }, Case { "8 BARS", 21.0f }, Case { "1/4 ", 10.0f },
                          Case { "1 bar", 10.0f }, Case { "13", 10.0f }, Case { "", 10.0f } })
    {
        SCOPED_TRACE(c.typed);
        setPlain(speedBpmID, 10.0f);
        enter(speedBpm, "1/8", c.typed, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ(plain(speedBpmID), c.index);
        EXPECT_EQ(label(speedBpm).getText(), flyvane::noteValueTexts()[static_cast<int>(c.index)]);
    }

    // Escape on the label at rest shows the current note.
    setPlain(speedBpmID, 12.0f);
    knob(speedBpm).onDragEnd();
    enter(speedBpm, "1/4 T", "", juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ(plain(speedBpmID), 12.0f);
    EXPECT_EQ(label(speedBpm).getText(), "1/4 T");
}

TEST_F(ValueLabels, TypedFreeSpeedIsMillisecondsUnlessANumberIsFollowedBySeconds)
{
    struct Case
    {
        const char* typed;
        float ms;
        const char* shown;
    };
    openFocusedWindow();
    setPlain(speedSyncID, 0.0f);

    // Numbers are milliseconds by default. An s after the number, in either case and with or
    // without a space, means seconds. Values below the range land on 200 ms and values above on
    // 10000 ms, and text that is no number also gives 200.
    for (const auto c : { Case { "500", 500.0f, "500.00 ms" }, Case { "750 ms", 750.0f, "750.00 ms" },
                          Case { "1.5 s", 1500.0f, "1.50 s" }, Case { "2s", 2000.0f, "2.00 s" },
                          Case { "2.5 S", 2500.0f, "2.50 s" }, Case { "1.5 ms", 200.0f, "200.00 ms" },
                          Case { "20000", 10000.0f, "10.00 s" }, Case { "20 s", 10000.0f, "10.00 s" },
                          Case { "abc", 200.0f, "200.00 ms" }, Case { "abc s", 200.0f, "200.00 ms" } })
    {
        SCOPED_TRACE(c.typed);
        setPlain(speedFreeID, 400.0f);
        enter(speedFree, "400.00 ms", c.typed, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ(plain(speedFreeID), c.ms);
        EXPECT_EQ(label(speedFree).getText(), c.shown);
    }

    // Escape on the label at rest changes nothing.
    setPlain(speedFreeID, 400.0f);
    knob(speedFree).onDragEnd();
    enter(speedFree, "400.00 ms", "900", juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ(plain(speedFreeID), 400.0f);
    // Unlike the note label, the free speed label goes back to its name after Escape.
    EXPECT_EQ(label(speedFree).getText(), "SPEED");
}

TEST_F(ValueLabels, CommittingAFieldAsItOpenedKeepsEveryParameter)
{
    struct Case
    {
        const Control& control;
        float value;
        const char* opensWith;
        const char* shownAfter;
    };
    // Values off the defaults, and times whose text in seconds has fewer digits than the value.
    const Case cases[] = {
        { angle, 123.0f, "123", "123 deg" },
        { angle, 0.0f, "0", "0 deg" },
        { speedBpm, 3.0f, "1/32 T", "1/32 T" },
        { speedFree, 1000.0f, "1.00 s", "1.00 s" },
        { speedFree, 1234.0f, "1.23 s", "1.23 s" },
        { speedFree, 9999.0f, "10.00 s", "10.00 s" },
        { speedFree, 200.0f, "200.00 ms", "200.00 ms" },
        { vol, 50.0f, "50.00 %", "VOL" },
        { vol, 0.0f, "0 %", "VOL" },
        { pitch, 12.34f, "12.34 %", "PITCH" },
        { verb, 99.99f, "99.99 %", "VERB" },
        { input, 0.0f, "0 dB", "IN" },
        { input, -7.25f, "-7.25 dB", "IN" },
        { mix, 100.0f, "100.00 %", "MIX" },
        { mix, 0.0f, "0.00 %", "MIX" },
        { mix, 33.33f, "33.33 %", "MIX" },
        { output, 11.5f, "11.50 dB", "OUT" },
        { output, -12.0f, "-12.00 dB", "OUT" },
    };
    openFocusedWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.control.id) + " " + juce::String(c.value));
        setPlain(speedSyncID, std::strcmp(c.control.id, "speedFree") == 0 ? 0.0f : 1.0f);
        setPlain(c.control.id, c.value);
        knob(c.control).onDragEnd();
        const auto before = plainValues();
        countParameterChanges();

        // Return on the untouched field, e.g. 9999 ms opens as "10.00 s", which read back would
        // give 10000, yet no parameter may change and no change may be reported.
        enter(c.control, c.opensWith, {}, juce::KeyPress::returnKey);

        EXPECT_EQ(plainValues(), before);
        EXPECT_EQ(counter.changes, 0);
        EXPECT_EQ(label(c.control).getText(), c.shownAfter);
        // Detached for each case, since countParameterChanges attaches it again in the next one.
        processor.removeListener(&counter);
    }
}

//==============================================================================
TEST_F(ValueLabels, SyncSwitchSwapsTheSpeedKnobsWhetherClickedOrAutomated)
{
    const auto syncedShown = [this]
    {
        // Synced means the bpm knob is visible. Its label must match it, and the free knob and its
        // label must show the opposite way.
        const bool synced = knob(speedBpm).isVisible();
        EXPECT_EQ(label(speedBpm).isVisible(), synced);
        EXPECT_NE(knob(speedFree).isVisible(), synced);
        EXPECT_NE(label(speedFree).isVisible(), synced);
        return synced;
    };
    openWindow();
    ASSERT_TRUE(syncedShown());

    click(syncSwitch());
    EXPECT_FLOAT_EQ(plain(speedSyncID), 0.0f);
    EXPECT_FALSE(syncedShown());

    click(syncSwitch());
    EXPECT_FLOAT_EQ(plain(speedSyncID), 1.0f);
    EXPECT_TRUE(syncedShown());

    setPlain(speedSyncID, 0.0f);
    EXPECT_FALSE(syncedShown());

    // Hovering and pressing report state changes too, and swap nothing.
    sendMouse(centreOf(syncSwitch()), false);
    EXPECT_FALSE(syncedShown());
    sendMouse(centreOf(syncSwitch()), true);
    EXPECT_FALSE(syncedShown());
    sendMouse(centreOf(syncSwitch()) + juce::Point<float>(0.0f, 100.0f), true);
    sendMouse(centreOf(syncSwitch()) + juce::Point<float>(0.0f, 100.0f), false);
    EXPECT_FALSE(syncedShown());

    // Automation back to 1 swaps the knobs back.
    setPlain(speedSyncID, 1.0f);
    EXPECT_TRUE(syncedShown());
}
} // namespace

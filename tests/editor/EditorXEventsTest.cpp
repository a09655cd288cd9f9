#include "CourseView.h"
#include "CueMark.h"
#include "EditorControls.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;
namespace controls = flyvane::controls;

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Runs xdotool with the arguments, letting the window handle the events it makes meanwhile.
bool xdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray(arguments);
    if (!process.start(command))
        return false;
    while (process.isRunning())
        pump(5);
    pump(30);
    return process.getExitCode() == 0;
}

juce::StringArray at(juce::Point<int> screen)
{
    return { "mousemove", juce::String(screen.x), juce::String(screen.y) };
}

// xdotool returns once the X server has its events, not once the window has handled them. JUCE 7
// reads X events when its connection has news: the events Xlib has already taken in while answering
// another call (the tooltip's pointer query, say) wait for the next news, which may never come while
// the test waits. Each check sends the window a message that is that news, from a connection of the
// test's own, and the wait ends when the window's state shows the events handled; the limit only
// turns an event that never comes into a failure.
bool pumpUntil(juce::Component& window, const std::function<bool()>& handled)
{
    static Display* const own = XOpenDisplay(nullptr);
    if (own == nullptr)
        return false;

    for (int waited = 0; waited < 10000 && !handled(); waited += 5)
    {
        XEvent news {};
        news.xclient.type = ClientMessage;
        news.xclient.window = static_cast<::Window>(reinterpret_cast<uintptr_t>(window.getWindowHandle()));
        news.xclient.message_type = XInternAtom(own, "FLYVANE_TEST_NEWS", False);
        news.xclient.format = 32;
        XSendEvent(own, news.xclient.window, False, NoEventMask, &news);
        XFlush(own);
        pump(5);
    }
    return handled();
}

juce::MouseInputSource pointer()
{
    return juce::Desktop::getInstance().getMainMouseSource();
}

// The pointer moved there, and the window has seen it arrive (and so any drag it made).
bool moveTo(juce::Component& window, juce::Point<int> screen)
{
    return xdotool(at(screen)) &&
           pumpUntil(window, [screen] { return pointer().getScreenPosition().roundToInt() == screen; });
}

// The button pressed or released, and the window has handled the press or the release.
bool press(juce::Component& window)
{
    return xdotool({ "mousedown", "1" }) && pumpUntil(window, [] { return pointer().isDragging(); });
}

bool release(juce::Component& window)
{
    return xdotool({ "mouseup", "1" }) && pumpUntil(window, [] { return !pointer().isDragging(); });
}

struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begun[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ended[index];
    }
    std::map<int, int> begun, ended;
};

// The editor in a window of its own on the test display, moved by xdotool's real X events, the
// processor run block by block beside it.
class EditorXEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(juce::File("/usr/bin/xdotool").existsAsFile()) << "xdotool is needed";
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        // A plain top-level window, which the window manager activates as a host's would be: JUCE
        // shows tooltips only while one of the process's windows is active.
        editor->setTopLeftPosition(120, 120);
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->toFront(true);
        for (int wait = 0; wait < 40 && !juce::Process::isForegroundProcess(); ++wait)
            pump(50);
        pump(200);
        processor.addListener(&gestures);
        // Away from the window, so that no hover is left from an earlier test.
        ASSERT_TRUE(xdotool(at({ 5, 5 })));
    }

    void TearDown() override
    {
        processor.removeListener(&gestures);
    }

    juce::Point<int> onScreen(juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal(local).roundToInt();
    }

    int indexOf(const juce::String& id)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.apvts.getParameter(id))
            ->getParameterIndex();
    }

    float plain(const juce::String& id) const
    {
        return flyvane::test::parameterValue(processor, id);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<Editor> editor;
    GestureLog gestures;
};

TEST_F(EditorXEvents, DraggingTheCourseTurnsItAndMovesItNearerOrFartherInOneGesture)
{
    struct Case
    {
        float turn;  // degrees clockwise round the head
        float scale; // of the pointer's distance from the head
        float angle, distance;
    };
    const Case cases[] = { { 90.0f, 2.0f, 135.0f, 50.0f }, { -60.0f, 0.5f, 345.0f, 12.5f } };

    flyvane::test::setParameter(processor, spaceID, 1.0f);
    auto& view = controls::get<flyvane::CourseView>(*editor, "courseView");
    ASSERT_TRUE(view.isShowing());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.turn) + " deg, x" + juce::String(c.scale));
        flyvane::test::setParameter(processor, angleID, 45.0f);
        flyvane::test::setParameter(processor, distanceID, 25.0f);
        gestures.begun.clear();
        gestures.ended.clear();

        // Grab the course at its nearest point and carry it round the head.
        const auto head = view.listener();
        const auto grip = view.toView(view.currentCourse().positionAt(0.0)) - head;
        ASSERT_TRUE(moveTo(*editor, onScreen(view, head + grip)));
        ASSERT_TRUE(press(*editor));
        for (int step = 1; step <= 8; ++step)
        {
            const auto t = static_cast<float>(step) / 8.0f;
            const auto turned =
                grip.rotatedAboutOrigin(juce::degreesToRadians(c.turn * t)) * (1.0f + (c.scale - 1.0f) * t);
            ASSERT_TRUE(moveTo(*editor, onScreen(view, head + turned)));
        }
        ASSERT_TRUE(release(*editor));

        EXPECT_NEAR(plain(angleID), c.angle, 2.0f);
        EXPECT_NEAR(plain(distanceID), c.distance, c.distance * 0.06f);
        for (const auto& id : { angleID, distanceID })
        {
            EXPECT_EQ(gestures.begun[indexOf(id)], 1) << id;
            EXPECT_EQ(gestures.ended[indexOf(id)], 1) << id;
        }
        EXPECT_EQ(gestures.begun.size(), 2u) << "no other parameter moved";
    }
}

TEST_F(EditorXEvents, TheCueMarkFlashesAfterACueFromMidiFlyOrTheAudio)
{
    flyvane::test::setParameter(processor, startID, 2.0f);
    processor.prepareToPlay(48000.0, 512);
    flyvane::test::TestPlayHead stopped;
    stopped.isPlaying = false;
    processor.setPlayHead(&stopped);

    auto& mark = controls::get<flyvane::CueMark>(*editor, "cueMark");
    auto& fly = controls::get<juce::Button>(*editor, "flyButton");
    juce::AudioBuffer<float> block(2, 512);

    const auto play = [&](juce::MidiBuffer midi, float firstSample)
    {
        block.clear();
        block.setSample(0, 0, firstSample);
        block.setSample(1, 0, firstSample);
        processor.processBlock(block, midi);
    };
    const auto markPixel = [&]
    {
        const auto picture = mark.createComponentSnapshot(mark.getLocalBounds(), true, 1.0f);
        return picture.getPixelAt(mark.getWidth() / 2, mark.getHeight() / 2);
    };

    struct Case
    {
        const char* cue;
        std::function<void()> give;
    };
    const Case cases[] = {
        { "MIDI note",
          [&]
          {
              juce::MidiBuffer midi;
              midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 100);
              play(midi, 0.0f);
          } },
        { "Fly button",
          [&]
          {
              ASSERT_TRUE(moveTo(*editor, onScreen(fly, fly.getLocalBounds().getCentre().toFloat())));
              ASSERT_TRUE(press(*editor));
              ASSERT_TRUE(release(*editor));
              play({}, 0.0f);
          } },
        { "audio onset",
          [&]
          {
              flyvane::test::setParameter(processor, triggerID, 1.0f);
              for (int i = 0; i < 20; ++i)
                  play({}, 0.0f);
              play({}, 0.9f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cue);
        // Quiet first: the last flash is over.
        play({}, 0.0f);
        pump(static_cast<int>(flyvane::CueMark::flashMs) + 100);
        ASSERT_FLOAT_EQ(mark.brightness(), 0.0f);
        const auto cuesBefore = processor.engine().cuesHeard();

        c.give();
        ASSERT_GT(processor.engine().cuesHeard(), cuesBefore) << "the processor took the cue";
        pump(60);
        EXPECT_GT(mark.brightness(), 0.5f);
        const auto lit = markPixel();
        EXPECT_GT(lit.getBlue(), 150);
        EXPECT_LT(lit.getRed(), 100);

        pump(static_cast<int>(flyvane::CueMark::flashMs) + 150);
        EXPECT_FLOAT_EQ(mark.brightness(), 0.0f) << "and it goes out";
        EXPECT_LT(markPixel().getBlue(), 100);
    }
}

TEST_F(EditorXEvents, HoveringFlyShowsItsHintOnOneLineInsideTheWindow)
{
    auto& fly = controls::get<juce::Button>(*editor, "flyButton");
    ASSERT_TRUE(moveTo(*editor, onScreen(fly, fly.getLocalBounds().getCentre().toFloat())));
    ASSERT_TRUE(moveTo(*editor, onScreen(fly, fly.getLocalBounds().getCentre().toFloat() + juce::Point<float>(2, 1))));

    juce::TooltipWindow* shown = nullptr;
    for (int wait = 0; wait < 40 && shown == nullptr; ++wait)
    {
        pump(100);
        for (auto* child : editor->getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*>(child); tip != nullptr && tip->isVisible())
                shown = tip;
    }

    ASSERT_NE(shown, nullptr) << "no tooltip showed";
    EXPECT_EQ(shown->getTipFor(fly), Editor::flyTooltip);
    EXPECT_TRUE(editor->getLocalBounds().contains(shown->getBounds()));
    EXPECT_LE(shown->getHeight(), 24) << "one line";
    ASSERT_TRUE(xdotool(at({ 5, 5 })));
}
} // namespace

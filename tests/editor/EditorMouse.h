#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane::controls
{
// Mouse events for a window on the test display, sent through its peer as the operating system
// would send them. Presses come half a second apart, so that no two clicks make a double click;
// a release follows quickly, as a press held for long counts as a drag.
class EditorMouse
{
public:
    explicit EditorMouse(juce::Component& windowToDrive) : window(windowToDrive) {}

    void send(juce::Point<float> positionInWindow, bool buttonDown)
    {
        eventTime += buttonDown ? 500 : 10;
        // Components ask the mouse source for the live pointer position, which on X is the real
        // pointer's; it is moved along so that both agree.
        juce::Desktop::setMousePosition(window.localPointToGlobal(positionInWindow).roundToInt());
        window.getPeer()->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, positionInWindow,
            buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    }

    static juce::Point<float> centreOf(juce::Component& c)
    {
        return c.getScreenBounds().getCentre().toFloat();
    }

    void press(juce::Component& c)
    {
        send(inWindow(c), true);
    }

    void release(juce::Component& c)
    {
        send(inWindow(c), false);
    }

    void click(juce::Component& c)
    {
        press(c);
        release(c);
    }

private:
    juce::Point<float> inWindow(juce::Component& c) const
    {
        return window.getLocalPoint(nullptr, centreOf(c));
    }

    juce::Component& window;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace flyvane::controls

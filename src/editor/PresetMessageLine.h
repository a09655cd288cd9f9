#pragma once

#include "PresetBarButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace flyvane
{
// The line under the preset bar: a short message for a few seconds, or a question with its two
// answers, which stays until one is chosen. Its parts are children of the bar, with the component
// IDs "presetMessage", "presetConfirm" and "presetCancel".
class PresetMessageLine
{
public:
    // A message shows for this many ticks of the bar's timer.
    explicit PresetMessageLine(int ticksToShowMessage);

    // Adds its parts, hidden, to the bar.
    void addTo(juce::Component& bar);

    // Places its parts on the line, which spans the bar.
    void setBounds(juce::Rectangle<int> newLine);

    void show(const juce::String& text);
    void ask(const juce::String& question, const juce::String& action, std::function<void()> onConfirm);
    void clear();

    // Counts a message's time down; the bar's timer calls it on every tick.
    void tick();

    // What the line shows: a message or a question, or nothing.
    juce::String shownText() const;
    bool isAsking() const;

private:
    void layOut();

    const int messageTicks;
    juce::Rectangle<int> line;
    juce::Label message;
    PresetBarButton confirmButton { "presetConfirm", PresetBarButton::Kind::words };
    PresetBarButton cancelButton { "presetCancel", PresetBarButton::Kind::words };
    std::function<void()> onConfirmed;
    int ticksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE(PresetMessageLine)
};
} // namespace flyvane

/*
 * Runs the line under the preset bar with a label and two word buttons that are children of the
 * bar, added hidden by addTo. show puts up a message that tick counts down and clears; ask puts up
 * a question with confirm and cancel answers and keeps the confirm action until one is clicked.
 * ticksLeft tells the cases apart: a positive count for a message, minus one for a question, zero
 * for nothing. Every change calls layOut, which uses the line last given to setBounds.
 */
#include "PresetMessageLine.h"

#include "EditorLook.h"
#include "PresetBarLookAndFeel.h"

#include <utility>

namespace flyvane
{
PresetMessageLine::PresetMessageLine(int ticksToShowMessage) : messageTicks(ticksToShowMessage)
{
    message.setComponentID("presetMessage");
    message.setFont(PresetBarLookAndFeel::font(13.0f));
    message.setJustificationType(juce::Justification::centred);
    message.setInterceptsMouseClicks(false, false);

    confirmButton.onClick = [this]
    {
        // The action is moved out before clear, which drops onConfirmed, and runs afterwards, so a
        // message that the action shows is not wiped by the clear.
        const auto action = std::move(onConfirmed);
        clear();

        if (action)
            action();
    };
    cancelButton.show("Cancel");
    cancelButton.onClick = [this] { clear(); };
}

void PresetMessageLine::addTo(juce::Component& bar)
{
    bar.addChildComponent(message);
    bar.addChildComponent(confirmButton);
    bar.addChildComponent(cancelButton);
}

void PresetMessageLine::setBounds(juce::Rectangle<int> newLine)
{
    line = newLine;
    layOut();
}

void PresetMessageLine::layOut()
{
    const auto top = line.getY();
    const auto height = line.getHeight();

    if (isAsking())
    {
        // The question, then its two answers, centred under the bar as one group.
        const auto group = line.withSizeKeepingCentre(380, height);
        // The 380 wide group is laid out as message 0 to 236, gap of 8, confirm 244 to 316, gap of
        // 4, cancel 320 to 380.
        message.setBounds(group.withWidth(236));
        confirmButton.setBounds(group.getX() + 244, top, 72, height);
        cancelButton.setBounds(group.getX() + 320, top, 60, height);
    }
    else
    {
        // The text's width plus 24 for the label's 10 pixel insets on each side and a little
        // slack, capped at the line's width.
        const auto width = juce::roundToInt(look::textWidth(message.getFont(), message.getText())) + 24;
        message.setBounds(line.withSizeKeepingCentre(juce::jmin(line.getWidth(), width), height));
    }
}

void PresetMessageLine::show(const juce::String& text)
{
    // Clearing first drops any pending question and its confirm action.
    clear();
    message.setText(text, juce::dontSendNotification);
    // Restored because ask sets right alignment.
    message.setJustificationType(juce::Justification::centred);
    message.setVisible(true);
    ticksLeft = messageTicks;
    layOut();
}

void PresetMessageLine::ask(const juce::String& question, const juce::String& action, std::function<void()> onConfirm)
{
    onConfirmed = std::move(onConfirm);
    message.setText(question, juce::dontSendNotification);
    message.setJustificationType(juce::Justification::centredRight);
    confirmButton.show(action);
    message.setVisible(true);
    confirmButton.setVisible(true);
    cancelButton.setVisible(true);
    // A question waits for its answer.
    ticksLeft = -1;
    layOut();
}

void PresetMessageLine::clear()
{
    onConfirmed = nullptr;
    // Zero means there is nothing to count down.
    ticksLeft = 0;
    message.setVisible(false);
    message.setText({}, juce::dontSendNotification);
    confirmButton.setVisible(false);
    cancelButton.setVisible(false);
}

void PresetMessageLine::tick()
{
    // Only positive counts run down: with 3 ticks, the third tick brings the count to 0 and
    // clears; a question's minus one is never touched.
    if (ticksLeft > 0 && --ticksLeft == 0)
        clear();
}

juce::String PresetMessageLine::shownText() const
{
    return message.isVisible() ? message.getText() : juce::String();
}

bool PresetMessageLine::isAsking() const
{
    // Only ask makes the confirm button visible, and clear hides it again.
    return confirmButton.isVisible();
}
} // namespace flyvane

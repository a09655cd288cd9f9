/*
 * Shows the start parameter as three switches in a row, bound through a ParameterAttachment. A
 * click sets the parameter to that switch's index as one complete gesture, and every parameter
 * change comes back through showChoice, which turns on only the switch matching the rounded value.
 * The switches never toggle themselves, so their state always follows the parameter.
 */
#include "StartSelector.h"

#include "Parameters.h"

namespace flyvane
{
StartSelector::StartSelector(juce::RangedAudioParameter& startParameter)
    : attachment(
          startParameter, [this](float choice) { showChoice(choice); }, nullptr)
{
    const auto names = startModeTexts();

    for (int i = 0; i < static_cast<int>(switches.size()); ++i)
    {
        auto& button = switches[static_cast<size_t>(i)];
        button.setComponentID("startButton" + names[i]);
        button.setButtonText(names[i]);
        button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // Clicks do not flip the state; only showChoice sets it, from the parameter.
        button.setClickingTogglesState(false);
        button.onClick = [this, i] { attachment.setValueAsCompleteGesture(static_cast<float>(i)); };
        addAndMakeVisible(button);
    }

    // Sent after the switches are set up, so the current value shows from the start.
    attachment.sendInitialUpdate();
}

StartSelector::~StartSelector()
{
    // Detaches any look before the switches go away.
    setSwitchLook(nullptr);
}

void StartSelector::setSwitchLook(juce::LookAndFeel* look)
{
    for (auto& button : switches)
        button.setLookAndFeel(look);
}

void StartSelector::resized()
{
    // Integer division: a width of 200 gives switches 66 wide, with 2 pixels left unused at the
    // right.
    const auto width = getWidth() / static_cast<int>(switches.size());

    for (int i = 0; i < static_cast<int>(switches.size()); ++i)
        switches[static_cast<size_t>(i)].setBounds(i * width, 0, width, getHeight());
}

juce::ToggleButton& StartSelector::switchFor(int choice)
{
    // Out-of-range choices are clamped: -1 gives the first switch and 5 the last.
    return switches[static_cast<size_t>(juce::jlimit(0, static_cast<int>(switches.size()) - 1, choice))];
}

void StartSelector::showChoice(float choice)
{
    // A value of 0.9 rounds to 1; a value outside 0 to 2 lights no switch.
    const auto chosen = juce::roundToInt(choice);

    for (int i = 0; i < static_cast<int>(switches.size()); ++i)
        switches[static_cast<size_t>(i)].setToggleState(i == chosen, juce::dontSendNotification);
}
} // namespace flyvane

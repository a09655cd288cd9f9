/*
 * Shows a choice parameter as a row of toggle buttons, one per name. A click sets the parameter to
 * that button's index as one gesture. The attachment then calls showChoice, which lights that
 * switch alone and passes the index to onChoice.
 */
#include "ChoiceSwitches.h"

namespace flyvane
{
ChoiceSwitches::ChoiceSwitches(juce::RangedAudioParameter& choiceParameter, const juce::StringArray& choiceNames,
                               const juce::String& idPrefix)
    : attachment(
          choiceParameter, [this](float choice) { showChoice(choice); }, nullptr)
{
    for (int i = 0; i < choiceNames.size(); ++i)
    {
        auto& button = *switches.emplace_back(std::make_unique<juce::ToggleButton>(choiceNames[i]));
        button.setComponentID(idPrefix + choiceNames[i]);
        button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        button.setClickingTogglesState(false);
        // A click chooses; it takes no keyboard focus from the host.
        button.setWantsKeyboardFocus(false);
        button.onClick = [this, i] { attachment.setValueAsCompleteGesture(static_cast<float>(i)); };
        addAndMakeVisible(button);
    }

    // Runs once the buttons exist, so showChoice lights the current choice straight away.
    attachment.sendInitialUpdate();
}

ChoiceSwitches::~ChoiceSwitches()
{
    setSwitchLook(nullptr);
}

void ChoiceSwitches::setSwitchLook(juce::LookAndFeel* look)
{
    for (auto& button : switches)
        button->setLookAndFeel(look);
}

void ChoiceSwitches::resized()
{
    // Each switch gets an equal share in whole pixels: three switches in 100 pixels are 33 wide
    // each, which leaves one pixel free at the right.
    const auto width = getWidth() / numChoices();

    for (int i = 0; i < numChoices(); ++i)
        switches[static_cast<size_t>(i)]->setBounds(i * width, 0, width, getHeight());
}

juce::ToggleButton& ChoiceSwitches::switchFor(int choice)
{
    // The choice is clamped, so 7 among four switches gives the last one.
    return *switches[static_cast<size_t>(juce::jlimit(0, numChoices() - 1, choice))];
}

int ChoiceSwitches::numChoices() const
{
    return static_cast<int>(switches.size());
}

void ChoiceSwitches::showChoice(float choice)
{
    const auto chosen = juce::roundToInt(choice);

    for (int i = 0; i < numChoices(); ++i)
        switches[static_cast<size_t>(i)]->setToggleState(i == chosen, juce::dontSendNotification);

    if (onChoice)
        onChoice(chosen);
}
} // namespace flyvane

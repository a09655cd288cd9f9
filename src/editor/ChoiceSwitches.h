#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace flyvane
{
// A choice parameter as switches in a row, drawn like the sync switch: exactly one is on, and a
// click on another chooses it as one gesture for the host. Each switch has the ID of the row's
// prefix followed by its choice's name ("spaceButtonBinaural").
class ChoiceSwitches : public juce::Component
{
public:
    ChoiceSwitches(juce::RangedAudioParameter& choiceParameter, const juce::StringArray& choiceNames,
                   const juce::String& idPrefix);
    ~ChoiceSwitches() override;

    // The switches' look; nullptr detaches them before the look dies.
    void setSwitchLook(juce::LookAndFeel* look);

    void resized() override;

    juce::ToggleButton& switchFor(int choice);
    int numChoices() const;

    // Called on the message thread after the choice changed, by a click or by the host.
    std::function<void(int)> onChoice;

private:
    void showChoice(float choice);

    std::vector<std::unique_ptr<juce::ToggleButton>> switches;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceSwitches)
};
} // namespace flyvane

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace flyvane
{
// The "start" choice as three switches in a row, drawn like the sync switch: "Loop", "Bars",
// "Cue". Exactly one is on; a click on another chooses it as one gesture for the host.
class StartSelector : public juce::Component
{
public:
    explicit StartSelector(juce::RangedAudioParameter& startParameter);
    ~StartSelector() override;

    // The switches' look; nullptr detaches them before the look dies.
    void setSwitchLook(juce::LookAndFeel* look);

    void resized() override;

    // Each switch has the ID "startButton" followed by its choice: "startButtonLoop".
    juce::ToggleButton& switchFor(int choice);

private:
    void showChoice(float choice);

    std::array<juce::ToggleButton, 3> switches;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StartSelector)
};
} // namespace flyvane

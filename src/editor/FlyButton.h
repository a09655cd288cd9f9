#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane
{
// Starts a pass while it is held down: "fly" goes on at the press and off at the release, as one
// gesture, so hosts can record it. Drawn in the editor's look: a white outline with its caption,
// filled white while held.
class FlyButton : public juce::Button
{
public:
    explicit FlyButton(juce::RangedAudioParameter& flyParameter);
    ~FlyButton() override;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    // The mouse, not the button's drawn state: JUCE flashes a quick click as a second press.
    void hold(bool down);

    juce::ParameterAttachment attachment;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyButton)
};
} // namespace flyvane

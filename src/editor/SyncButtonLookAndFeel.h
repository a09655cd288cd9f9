#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The sync switch: a small circle, filled while the switch is on, and a caption that is white
// while it is on and grey while it is off.
class SyncButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SyncButtonLookAndFeel();
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace flyvane

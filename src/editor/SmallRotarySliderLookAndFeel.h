#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The small knobs (vol, pitch, verb): a white ring and a white pointer bar.
class SmallRotarySliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SmallRotarySliderLookAndFeel();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
};
} // namespace flyvane

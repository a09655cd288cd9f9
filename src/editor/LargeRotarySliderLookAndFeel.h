#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The large knobs (angle and the two speeds): a black disc, a white ring and a white dot that
// travels on an arc.
class LargeRotarySliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LargeRotarySliderLookAndFeel();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
};
} // namespace flyvane

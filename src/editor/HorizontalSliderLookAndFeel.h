#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The linear sliders (input, mix, output): a thin grey track, a thin cyan value track and a white
// disc as thumb.
class HorizontalSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    HorizontalSliderLookAndFeel();
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
};
} // namespace flyvane

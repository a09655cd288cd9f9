/*
 * Paints the large knobs: a black disc filling the component, a background arc in the outline
 * colour, and a value arc in the fill colour only while the knob is enabled. A thumb dot sits at
 * the value's angle, and a thin white ring is drawn over the disc's edge last. Colours come from
 * the constructor; the layout comes from the base class.
 */
#include "LargeRotarySliderLookAndFeel.h"

#include "EditorLook.h"

#include <cmath>

namespace flyvane
{
LargeRotarySliderLookAndFeel::LargeRotarySliderLookAndFeel()
{
    look::setRotaryColours(*this);
}

void LargeRotarySliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                    juce::Slider& slider)
{
    // The disc and the ring sit at the component's origin, not at the slider area.
    const auto disc = juce::Rectangle<float>(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2));
    g.setColour(juce::Colours::black);
    g.fillEllipse(disc);

    const auto outline = slider.findColour(juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour(juce::Slider::rotarySliderFillColourId);

    // An area of 100 x 100 becomes 80 x 80, so the radius is 40, the line is min(8, 20) = 8 wide,
    // and the arc radius is 36, keeping the stroke inside the area.
    const auto bounds = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(10.0f);
    const auto radius = juce::jmin(bounds.getWidth(), bounds.getHeight()) / 2.0f;
    // Maps the 0 to 1 position linearly onto the arc between the start and end angles.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin(8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f;
    const juce::PathStrokeType stroke(lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc(bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                                rotaryEndAngle, true);
    g.setColour(outline);
    g.strokePath(backgroundArc, stroke);

    // A disabled knob shows the background arc and thumb, but no value arc.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc(bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                               toAngle, true);
        g.setColour(fill);
        g.strokePath(valueArc, stroke);
    }

    const auto thumbWidth = lineW * 2.0f;
    // Arc angles count clockwise from twelve o'clock; subtracting a quarter turn converts them for
    // cos and sin, so an angle of 0 puts the dot straight above the centre.
    const juce::Point<float> thumbPoint(
        bounds.getCentreX() + arcRadius * std::cos(toAngle - juce::MathConstants<float>::halfPi),
        bounds.getCentreY() + arcRadius * std::sin(toAngle - juce::MathConstants<float>::halfPi));
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(juce::Rectangle<float>(thumbWidth, thumbWidth).withCentre(thumbPoint));

    g.setColour(juce::Colours::white);
    g.drawEllipse(disc, 1.0f);
}

juce::Slider::SliderLayout LargeRotarySliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}
} // namespace flyvane

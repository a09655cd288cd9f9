/*
 * Draws a small knob as a white ring and a white pointer bar turned to the slider's position
 * between the start and end angles. The colours come from look::setRotaryColours, and the layout
 * is the base class's unchanged.
 */
#include "SmallRotarySliderLookAndFeel.h"

#include "EditorLook.h"

namespace flyvane
{
SmallRotarySliderLookAndFeel::SmallRotarySliderLookAndFeel()
{
    look::setRotaryColours(*this);
}

void SmallRotarySliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                    juce::Slider&)
{
    // Eighty percent of half the smaller side: a 40 by 40 area gives radius 16, a bar 1.6 thick
    // and 15.2 long.
    const auto radius = 0.8f * static_cast<float>(juce::jmin(width / 2, height / 2));
    const auto thickness = 0.1f * radius;
    const auto length = 0.95f * radius;

    juce::Path pointer;
    // The bar is built pointing straight up from the origin, its top 2.8 pixels beyond the radius,
    // so that a rotation about the origin followed by a move to the centre turns it in place.
    pointer.addRoundedRectangle(-thickness / 2.0f, -(radius + 2.8f), thickness, length, 0.2f, 0.2f, true, true, true,
                                true);

    // The pointer turns about the centre of the slider area, while the ring sits at the
    // component's origin.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    pointer.applyTransform(
        juce::AffineTransform::rotation(angle).translated(static_cast<float>(x) + static_cast<float>(width) * 0.5f,
                                                          static_cast<float>(y) + static_cast<float>(height) * 0.5f));

    g.setColour(juce::Colours::white);
    g.fillPath(pointer);

    g.setColour(juce::Colours::white);
    // Inset by one pixel so the one-pixel ring is not clipped at the edges.
    g.drawEllipse(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), 1.0f);
}

juce::Slider::SliderLayout SmallRotarySliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}
} // namespace flyvane

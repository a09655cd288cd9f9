/*
 * Paints the linear sliders: a grey background track across the slider area, a cyan value track up
 * to the value and a round thumb in the thumb colour. Bar-style sliders get a filled rectangle in
 * the track colour instead, and no tracks or thumb. getSliderThumbRadius also sizes the drawn
 * thumb, and the layout is left to the base class.
 */
#include "HorizontalSliderLookAndFeel.h"

#include "EditorLook.h"

namespace flyvane
{
HorizontalSliderLookAndFeel::HorizontalSliderLookAndFeel()
{
    // These are fallbacks that findColour returns for sliders that set no colour of their own;
    // LabelledSlider's linear Look sets the thumb and track per slider.
    setColour(juce::Slider::thumbColourId, juce::Colours::white);
    setColour(juce::Slider::backgroundColourId, look::grey);
}

void HorizontalSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    const bool horizontal = slider.isHorizontal();

    if (slider.isBar())
    {
        g.setColour(slider.findColour(juce::Slider::trackColourId));
        // A horizontal bar fills from the left edge to the value, inset half a pixel top and
        // bottom: x = 16 and sliderPos = 100 give a rect 84 wide.
        g.fillRect(horizontal ? juce::Rectangle<float>(fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                              : juce::Rectangle<float>(fx + 0.5f, sliderPos, fw - 1.0f, fy + (fh - sliderPos)));
#if JUCE_MAJOR_VERSION >= 8
        drawLinearSliderOutline(g, x, y, width, height, style, slider);
#endif
        return;
    }

    const bool isTwoVal = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool isThreeVal = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Horizontal tracks run along the vertical centre from left to right; vertical ones run up the
    // horizontal centre from the bottom. For x = 0, y = 0 and 178 x 15, this is (0, 7.5) to (178,
    // 7.5).
    const juce::Point<float> startPoint(horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> endPoint(horizontal ? fx + fw : startPoint.x, horizontal ? startPoint.y : fy);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath(startPoint);
    backgroundTrack.lineTo(endPoint);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(backgroundTrack, stroke);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (isTwoVal || isThreeVal)
    {
        minPoint = { horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos };
        thumbPoint = { horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos };
    }
    else
    {
        minPoint = startPoint;
        // A single-value track starts at the track's start; sliderPos is already in component
        // pixels.
        maxPoint = { horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos };
    }

    // Three-value sliders fill up to the middle thumb; two-value ones fill from min to max.
    const auto trackEnd = isThreeVal ? thumbPoint : maxPoint;

    juce::Path valueTrack;
    valueTrack.startNewSubPath(minPoint);
    valueTrack.lineTo(trackEnd);
    g.setColour(look::cyan);
    g.strokePath(valueTrack, stroke);

    // Two-value sliders get no thumb drawn here.
    if (!isTwoVal)
    {
        // The thumb's diameter is the radius the framework is told, not twice it.
        const auto thumbWidth = static_cast<float>(getSliderThumbRadius(slider));
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillEllipse(juce::Rectangle<float>(thumbWidth, thumbWidth).withCentre(trackEnd));
    }
}

int HorizontalSliderLookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    // 15 px is the drawn diameter, so the thumb spans the 15 px height of the linear sliders'
    // areas.
    return 15;
}

juce::Slider::SliderLayout HorizontalSliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}
} // namespace flyvane

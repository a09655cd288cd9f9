#include "MotionDisplay.h"

#include "BinaryData.h"
#include "EditorLook.h"

#include <functional>

namespace flyvane
{
namespace
{
constexpr float largestRingDiameter = 35.0f;
constexpr float courseThickness = 1.0f;
constexpr float ringThickness = 3.0f;

// Antialiased edges reach a pixel beyond the nominal outline; the margin keeps them inside the
// repainted area.
juce::Rectangle<int> courseArea(const juce::Line<float>& course)
{
    return juce::Rectangle<float>(course.getStart(), course.getEnd())
        .expanded(courseThickness * 0.5f + 2.0f)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> ringArea(juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float>(diameter, diameter)
        .withCentre(centre)
        .expanded(ringThickness * 0.5f + 2.0f)
        .getSmallestIntegerContainer();
}
} // namespace

MotionDisplay::MotionDisplay(juce::Component& canvasToDrawOn, const std::atomic<float>& angleDegrees,
                             const std::atomic<int>& counter, const std::atomic<int>& samples)
    : canvas(canvasToDrawOn), angle(angleDegrees), passPosition(counter), passLength(samples),
      shownFrame(currentFrame())
{
}

void MotionDisplay::paint(juce::Graphics& g)
{
    drawBackground(g);

    // A paint of the whole canvas may show the latest engine state; a partial one must draw the
    // frame the repaint areas were worked out for, or a ring could be left half-drawn.
    if (g.getClipBounds().contains(canvas.getLocalBounds()))
        shownFrame = currentFrame();

    if (courseShown)
        drawFrame(g, shownFrame);
}

void MotionDisplay::setCourseShown(bool shouldShow)
{
    if (shouldShow == courseShown)
        return;

    courseShown = shouldShow;
    shownFrame = currentFrame();
    canvas.repaint(courseArea(shownFrame.course).getUnion(ringArea(shownFrame.ringCentre, shownFrame.ringDiameter)));
}

juce::Rectangle<int> MotionDisplay::repaintWhatMoved()
{
    if (!courseShown)
        return {};

    const auto next = currentFrame();
    juce::Rectangle<int> marked;

    if (next.course != shownFrame.course)
    {
        const auto area = courseArea(shownFrame.course).getUnion(courseArea(next.course));
        canvas.repaint(area);
        marked = area;
    }

    if (next.ringCentre != shownFrame.ringCentre || !std::equal_to<float>()(next.ringDiameter, shownFrame.ringDiameter))
    {
        const auto area = ringArea(shownFrame.ringCentre, shownFrame.ringDiameter)
                              .getUnion(ringArea(next.ringCentre, next.ringDiameter));
        canvas.repaint(area);
        marked = marked.isEmpty() ? area : marked.getUnion(area);
    }

    shownFrame = next;
    return marked;
}

juce::Line<float> MotionDisplay::courseForAngle(float r)
{
    // The start point runs round a diamond as the angle turns; a value on a corner belongs to the
    // following side.
    juce::Point<float> start;

    if (r < 180.0f)
    {
        const auto u = r / 180.0f;

        if (r < 90.0f)
            start = { 191.75f + 415.75f * u, 223.75f - 98.5f * (r / 90.0f) };
        else
            start = { 191.75f + 415.75f * u, 125.25f + 98.5f * ((r - 90.0f) / 90.0f) };
    }
    else
    {
        const auto u = (r - 180.0f) / 180.0f;

        if (r < 270.0f)
            start = { 607.5f - 415.75f * u, 223.75f + 98.5f * ((r - 180.0f) / 90.0f) };
        else
            start = { 607.5f - 415.75f * u, 322.25f - 98.5f * ((r - 270.0f) / 90.0f) };
    }

    // The end mirrors the start through the course centre (399.625, 223.75).
    return { start, { 799.25f - start.x, 447.5f - start.y } };
}

float MotionDisplay::ringDiameterAt(float progress)
{
    if (progress < 0.5f)
        return 2.0f * progress * largestRingDiameter;

    return largestRingDiameter - 2.0f * (progress - 0.5f) * largestRingDiameter;
}

MotionDisplay::Frame MotionDisplay::currentFrame() const
{
    const auto degrees = angle.load();
    const auto samples = passLength.load();
    const auto counter = passPosition.load();

    // The engine may not have worked out a pass yet, and the two counters are read one after the
    // other while the audio thread moves them, so the progress is guarded and kept in [0, 1].
    const auto progress =
        samples > 0 ? juce::jlimit(0.0f, 1.0f, static_cast<float>(counter) / static_cast<float>(samples)) : 0.0f;

    const auto course = courseForAngle(degrees);
    const auto centre = course.getStart() + (course.getEnd() - course.getStart()) * progress;
    return { course, centre, ringDiameterAt(progress) };
}

void MotionDisplay::drawBackground(juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = canvas.getWidth();
    const auto height = canvas.getHeight();
    const juce::Rectangle<int> physicalSize(juce::roundToInt(static_cast<float>(width) * scale),
                                            juce::roundToInt(static_cast<float>(height) * scale));

    if (physicalSize.isEmpty())
        return;

    if (physicalSize != scaledBackgroundSize)
    {
        scaledBackgroundSize = physicalSize;
        scaledBackground = {};

        const auto picture =
            juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);

        if (picture.isValid())
        {
            scaledBackground = juce::Image(juce::Image::RGB, physicalSize.getWidth(), physicalSize.getHeight(), false);
            juce::Graphics scaledGraphics(scaledBackground);
            scaledGraphics.drawImage(picture, physicalSize.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
    }

    if (scaledBackground.isValid())
        g.drawImageTransformed(scaledBackground, juce::AffineTransform::scale(
                                                     static_cast<float>(width) / physicalSize.toFloat().getWidth(),
                                                     static_cast<float>(height) / physicalSize.toFloat().getHeight()));
}

void MotionDisplay::drawFrame(juce::Graphics& g, const Frame& frame)
{
    g.setColour(juce::Colours::white);
    g.drawLine(frame.course, courseThickness);

    // The stroker turns an empty ellipse into a dot; at the very start and end of a pass only
    // the course shows.
    const auto d = frame.ringDiameter;
    if (d <= 0.0f)
        return;

    g.setColour(look::cyan);
    g.drawEllipse(frame.ringCentre.x - d / 2.0f, frame.ringCentre.y - d / 2.0f, d, d, ringThickness);
}
} // namespace flyvane

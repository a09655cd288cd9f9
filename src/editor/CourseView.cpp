#include "CourseView.h"

#include "EditorLook.h"
#include "Parameters.h"

#include <cmath>
#include <functional>

namespace flyvane
{
namespace
{
constexpr int courseSteps = 120;
constexpr float ringThickness = 3.0f;
constexpr float headRadius = 9.0f;
// A press this near the head has no bearing to turn about; the drag measures from here instead.
constexpr float nearestGrip = 8.0f;

// The bearing of a point from the head on screen, in degrees clockwise from the front (up), the
// way Angle turns the course.
float bearingOf(juce::Point<float> offset)
{
    return juce::radiansToDegrees(std::atan2(offset.x, -offset.y));
}

// How high a point stands, from 0 on the listener's plane to 1 straight above.
float rise(const Direction& p)
{
    const auto length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return length > 0.0f ? juce::jlimit(0.0f, 1.0f, p.z / length) : 0.0f;
}
} // namespace

CourseView::CourseView(juce::AudioProcessorValueTreeState& stateToUse, const std::atomic<int>& counter,
                       const std::atomic<int>& samples)
    : state(stateToUse), passPosition(counter), passLength(samples)
{
    setComponentID("courseView");
    // The pointing hand, as on every control here; JUCE builds the dragging hand on X from a GIF
    // whose decoder reads outside its table.
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(false);
}

// A window closed in the middle of a drag must not leave the host's gestures open.
CourseView::~CourseView()
{
    endDrag();
}

void CourseView::setOutputFormat(const OutputFormat& newFormat)
{
    if (newFormat == format)
        return;

    format = newFormat;
    repaint();
}

float CourseView::plain(const juce::String& id) const
{
    // The parameter itself, not the tree's raw value, which a message-thread change updates late.
    const auto* parameter = state.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

void CourseView::write(const juce::String& id, float plainValue)
{
    auto* parameter = state.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

Course CourseView::currentCourse() const
{
    return { plain(angleID), plain(distanceID), plain(heightID),
             juce::roundToInt(plain(pathID)) == 1 ? Path::orbit : Path::line };
}

juce::Point<float> CourseView::listener() const
{
    return getLocalBounds().toFloat().getCentre();
}

juce::Point<float> CourseView::toView(const Direction& p) const
{
    // Seen from above with the front up: forward (x) is up the screen, left (y) is left.
    return listener() + juce::Point<float>(-p.y, -p.x) * pixelsPerLength;
}

float CourseView::progress() const
{
    const auto samples = passLength.load();
    const auto counter = passPosition.load();
    return samples > 0 ? juce::jlimit(0.0f, 1.0f, static_cast<float>(counter) / static_cast<float>(samples)) : 0.0f;
}

std::optional<std::pair<juce::Point<float>, float>> CourseView::ring() const
{
    const auto p = progress();
    if (p <= 0.0f || p >= 1.0f)
        return std::nullopt;

    const auto position = currentCourse().positionAt(static_cast<double>(p) - 0.5);
    return std::make_pair(toView(position), 10.0f + 14.0f * rise(position));
}

CourseView::Shown CourseView::currentShown() const
{
    Shown next { plain(angleID), plain(distanceID), plain(heightID), plain(pathID), {} };

    if (const auto r = ring())
        next.ringArea = juce::Rectangle<float>(r->second, r->second)
                            .withCentre(r->first)
                            .expanded(ringThickness * 0.5f + 2.0f)
                            .getSmallestIntegerContainer();
    return next;
}

juce::Rectangle<int> CourseView::repaintWhatMoved()
{
    if (!isVisible())
        return {};

    const auto next = currentShown();
    const auto same = [](float a, float b) { return std::equal_to<float>()(a, b); };
    juce::Rectangle<int> marked;

    if (!same(next.angle, shown.angle) || !same(next.distance, shown.distance) || !same(next.height, shown.height) ||
        !same(next.path, shown.path))
        marked = getLocalBounds();
    else if (next.ringArea != shown.ringArea)
        marked = next.ringArea.getUnion(shown.ringArea);

    shown = next;
    if (!marked.isEmpty())
        repaint(marked);
    return marked;
}

void CourseView::paint(juce::Graphics& g)
{
    drawOutput(g);
    drawCourse(g, currentCourse());
    drawListener(g);
    drawRing(g);
}

void CourseView::drawOutput(juce::Graphics& g) const
{
    const auto centre = listener();

    if (format.kind == OutputFormat::Kind::ambisonic)
    {
        // A globe: the horizon, and two tilted circles that make it read as a sphere.
        g.setColour(look::grey.withAlpha(0.8f));
        g.drawEllipse(juce::Rectangle<float>(2.0f * outputRadius, 2.0f * outputRadius).withCentre(centre), 1.0f);
        g.setColour(look::grey.withAlpha(0.45f));
        g.drawEllipse(juce::Rectangle<float>(2.0f * outputRadius, 0.7f * outputRadius).withCentre(centre), 1.0f);
        g.drawEllipse(juce::Rectangle<float>(0.7f * outputRadius, 2.0f * outputRadius).withCentre(centre), 1.0f);
        return;
    }

    if (format.kind != OutputFormat::Kind::speakers)
        return;

    for (int channel = 0; channel < format.speakers.size(); ++channel)
    {
        const auto direction = directionOf(format.speakers.role(channel));
        if (!direction)
            continue;

        // A speaker above the listener's plane sits nearer the head seen from above, and smaller.
        const auto elevation = static_cast<float>(direction->elevationDegrees());
        const auto azimuth = juce::degreesToRadians(static_cast<float>(direction->azimuthDegrees()));
        const auto radius = outputRadius * std::cos(juce::degreesToRadians(elevation));
        const auto place = centre + juce::Point<float>(-std::sin(azimuth), -std::cos(azimuth)) * radius;
        const auto size = elevation > 1.0f ? 8.0f : 11.0f;

        // Each box faces the head.
        juce::Path box;
        box.addRoundedRectangle(-size / 2.0f, -size / 2.0f, size, size * 0.8f, 1.5f);
        box.applyTransform(juce::AffineTransform::rotation(-azimuth).translated(place));
        g.setColour(elevation > 1.0f ? look::grey : juce::Colours::white.withAlpha(0.85f));
        g.fillPath(box);
    }
}

void CourseView::drawListener(juce::Graphics& g) const
{
    const auto c = listener();

    // The head from above: the nose points to the front, an ear on each side.
    juce::Path nose;
    nose.addTriangle(c.x - 3.5f, c.y - headRadius + 1.0f, c.x + 3.5f, c.y - headRadius + 1.0f, c.x,
                     c.y - headRadius - 5.0f);
    g.setColour(juce::Colours::white);
    g.fillPath(nose);
    g.fillEllipse(c.x - headRadius - 3.0f, c.y - 3.5f, 5.0f, 7.0f);
    g.fillEllipse(c.x + headRadius - 2.0f, c.y - 3.5f, 5.0f, 7.0f);

    const auto head = juce::Rectangle<float>(2.0f * headRadius, 2.0f * headRadius).withCentre(c);
    g.setColour(juce::Colours::black);
    g.fillEllipse(head);
    g.setColour(juce::Colours::white);
    g.drawEllipse(head, 1.5f);
}

void CourseView::drawCourse(juce::Graphics& g, const Course& course) const
{
    auto previous = course.positionAt(-0.5);

    for (int step = 1; step <= courseSteps; ++step)
    {
        const auto next = course.positionAt(-0.5 + static_cast<double>(step) / courseSteps);
        const auto up = 0.5f * (rise(previous) + rise(next));
        g.setColour(juce::Colours::white.withAlpha(0.85f + 0.15f * up));
        g.drawLine({ toView(previous), toView(next) }, 1.5f + 2.0f * up);
        previous = next;
    }

    // Where the pass ends, so that its direction shows.
    const auto end = toView(course.positionAt(0.5));
    const auto before = toView(course.positionAt(0.47));
    juce::Path arrow;
    arrow.addArrow({ before, end }, 0.0f, 8.0f, 8.0f);
    g.setColour(juce::Colours::white);
    g.fillPath(arrow);
}

void CourseView::drawRing(juce::Graphics& g) const
{
    if (const auto r = ring())
    {
        g.setColour(look::cyan);
        g.drawEllipse(juce::Rectangle<float>(r->second, r->second).withCentre(r->first), ringThickness);
    }
}

bool CourseView::hitTest(int x, int y)
{
    const auto half = 0.5f * static_cast<float>(juce::jmin(getWidth(), getHeight()));
    return listener().getDistanceFrom(juce::Point<int>(x, y).toFloat()) <= half;
}

void CourseView::mouseDown(const juce::MouseEvent& e)
{
    const auto offset = e.position - listener();
    angleAtPress = plain(angleID);
    distanceAtPress = plain(distanceID);
    bearingAtPress = bearingOf(offset);
    radiusAtPress = juce::jmax(nearestGrip, offset.getDistanceFromOrigin());

    dragging = true;
    state.getParameter(angleID)->beginChangeGesture();
    state.getParameter(distanceID)->beginChangeGesture();
}

void CourseView::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;

    // The course turns with the pointer round the head, and its distance scales with the
    // pointer's: a drag away from the head takes the course farther.
    const auto offset = e.position - listener();
    const auto turned = angleAtPress + bearingOf(offset) - bearingAtPress;
    const auto angle = std::fmod(std::fmod(turned, 360.0f) + 360.0f, 360.0f);
    const auto distance = distanceAtPress * juce::jmax(nearestGrip, offset.getDistanceFromOrigin()) / radiusAtPress;

    write(angleID, angle);
    write(distanceID, distance);
}

void CourseView::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void CourseView::endDrag()
{
    if (!dragging)
        return;

    dragging = false;
    state.getParameter(angleID)->endChangeGesture();
    state.getParameter(distanceID)->endChangeGesture();
}
} // namespace flyvane

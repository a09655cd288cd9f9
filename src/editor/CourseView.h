#pragma once

#include "OutputFormat.h"
#include "course/Course.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <utility>

namespace flyvane
{
// The pass seen from above, for the outputs where the sound moves round the listener: the head in
// the middle with the front up, the course as heard, the ring where the sound is now, and what the
// output plays into (its speakers, or a sphere for Ambisonics). Height shows as a brighter, wider
// course and a larger ring: the higher a point, the nearer to the eye looking down.
//
// Dragging in the view turns the course (Angle) round the head and moves it nearer or farther
// (Distance), as one gesture for the host per drag.
class CourseView : public juce::Component
{
public:
    // Pixels per course length: a line at 100 % Distance stays inside the view at every Angle.
    static constexpr float pixelsPerLength = 112.0f;
    // Where the speakers and the sphere are drawn, from the head.
    static constexpr float outputRadius = 128.0f;

    // Reads "angle", "distance", "height", "path" and the engine's pass counters; writes "angle"
    // and "distance" while dragged. All must outlive the view.
    CourseView(juce::AudioProcessorValueTreeState& state, const std::atomic<int>& passPosition,
               const std::atomic<int>& passLength);
    ~CourseView() override;

    void setOutputFormat(const OutputFormat& format);

    // The course of the current parameter values.
    Course currentCourse() const;

    // A point of the listener's frame, in course lengths, in the view's pixels.
    juce::Point<float> toView(const Direction& position) const;
    juce::Point<float> listener() const;

    // The ring's place and diameter now, or nothing before a pass starts and after it ends.
    std::optional<std::pair<juce::Point<float>, float>> ring() const;

    // Repaints what moved since the last call and returns the area it marked (empty if nothing).
    juce::Rectangle<int> repaintWhatMoved();

    void paint(juce::Graphics& g) override;
    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    struct Shown
    {
        float angle = 0.0f, distance = 0.0f, height = 0.0f, path = 0.0f;
        juce::Rectangle<int> ringArea;
    };

    Shown currentShown() const;
    float progress() const;
    void drawOutput(juce::Graphics& g) const;
    void drawListener(juce::Graphics& g) const;
    void drawCourse(juce::Graphics& g, const Course& course) const;
    void drawRing(juce::Graphics& g) const;
    float plain(const juce::String& id) const;
    void write(const juce::String& id, float plainValue);
    void endDrag();

    juce::AudioProcessorValueTreeState& state;
    const std::atomic<int>& passPosition;
    const std::atomic<int>& passLength;
    OutputFormat format;
    Shown shown;

    // The drag: the course and the pointer's bearing and distance from the head at the press.
    bool dragging = false;
    float angleAtPress = 0.0f, distanceAtPress = 0.0f, bearingAtPress = 0.0f, radiusAtPress = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CourseView)
};
} // namespace flyvane

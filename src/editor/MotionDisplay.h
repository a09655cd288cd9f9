#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace flyvane
{
// The picture behind the controls: the artwork, the course the sound travels for the current
// angle, and the ring that runs along it once per pass. The ring's place comes from the engine's
// own pass counter, so it stays in step with what is heard.
//
// Each tick repaints only what moved, and the artwork is scaled once for the pixels it is shown
// at: a full repaint that scales the 3200 x 2000 picture costs milliseconds per frame.
class MotionDisplay
{
public:
    // Draws on `canvas` and repaints parts of it; reads the angle in degrees and the engine's pass
    // counters whole from their atomics. All of them must outlive the display.
    MotionDisplay(juce::Component& canvas, const std::atomic<float>& angleDegrees, const std::atomic<int>& passPosition,
                  const std::atomic<int>& passLength);

    // The artwork stretched over the whole canvas, then the course and the ring.
    void paint(juce::Graphics& g);

    // Whether the course and the ring are drawn over the artwork: not while another view shows
    // the pass. The artwork always is.
    void setCourseShown(bool shouldShow);

    // Marks for repainting only the parts that moved since the last call and returns the area it
    // marked (empty when nothing moved).
    juce::Rectangle<int> repaintWhatMoved();

    // The course for an angle in degrees, in the pixels of the 800 x 500 window, and the ring's
    // diameter at a pass progress in [0, 1].
    static juce::Line<float> courseForAngle(float angleDegrees);
    static float ringDiameterAt(float progress);

private:
    // What the display shows of the motion.
    struct Frame
    {
        juce::Line<float> course;
        juce::Point<float> ringCentre;
        float ringDiameter = 0.0f;
    };

    Frame currentFrame() const;
    void drawBackground(juce::Graphics& g);
    static void drawFrame(juce::Graphics& g, const Frame& frame);

    juce::Component& canvas;
    const std::atomic<float>& angle;
    const std::atomic<int>& passPosition;
    const std::atomic<int>& passLength;

    // The artwork scaled to the physical pixel size it was last painted at, and the frame last put
    // on screen.
    juce::Image scaledBackground;
    juce::Rectangle<int> scaledBackgroundSize;
    Frame shownFrame;
    bool courseShown = true;

    JUCE_DECLARE_NON_COPYABLE(MotionDisplay)
};
} // namespace flyvane

#pragma once

#include "BinaryData.h"
#include "MotionDisplay.h"
#include "PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Helpers shared by the editor tests and the paint benchmark.
namespace flyvane::pictures
{
// The editor's own picture (background and motion display, no controls) at a display scale.
inline juce::Image paintEditorLayer(FlyvaneAudioProcessorEditor& editor, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(editor.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(editor.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    editor.paint(g);
    return image;
}

// The whole window as the framework draws it: the editor's picture with every control over it.
inline juce::Image snapshot(juce::Component& editor)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}

// The straightforward picture: the full-size artwork scaled on every paint, then the course and
// the ring straight from the angle and the pass counters.
inline void paintPlainPicture(juce::Graphics& g, int width, int height, float angle, int counter, int samples)
{
    const auto picture = juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);
    if (picture.isValid())
        g.drawImage(picture, juce::Rectangle<int>(width, height).toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto course = flyvane::MotionDisplay::courseForAngle(angle);
    g.setColour(juce::Colours::white);
    g.drawLine(course, 1.0f);

    const auto p = static_cast<float>(counter) / static_cast<float>(samples);
    const auto d = p < 0.5f ? 2.0f * p * 35.0f : 35.0f - 2.0f * (p - 0.5f) * 35.0f;
    const auto centre = course.getStart() + (course.getEnd() - course.getStart()) * p;
    g.setColour(juce::Colour::fromString("FF00d1ff"));
    g.drawEllipse(centre.x - d / 2.0f, centre.y - d / 2.0f, d, d, 3.0f);
}

inline juce::Image plainPicture(int width, int height, float angle, int counter, int samples, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(width) * scale),
                      juce::roundToInt(static_cast<float>(height) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paintPlainPicture(g, width, height, angle, counter, samples);
    return image;
}

// Largest difference of any channel of any pixel; the images must have the same size.
inline int maxPixelDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            worst = juce::jmax(worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()));
        }
    return worst;
}

// Writes a picture where a person can look at it after a failing test, and returns the path.
inline juce::String saveForReview(const juce::Image& image, const juce::String& name)
{
    const auto dirName = juce::SystemStats::getEnvironmentVariable("TEST_OUTPUT_DIR", {});
    const auto dir = dirName.isNotEmpty() ? juce::File(dirName) : juce::File::getCurrentWorkingDirectory();
    dir.createDirectory();
    const auto file = dir.getChildFile(name + ".png");
    file.deleteFile();

    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file.getFullPathName();
}
} // namespace flyvane::pictures

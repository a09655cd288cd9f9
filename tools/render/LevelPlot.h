#pragma once

#include "LevelEnvelope.h"

#include <juce_graphics/juce_graphics.h>

namespace flyvane::render
{
// A picture of the left and right levels over time, in which the passes show as swells and
// the panning as the two curves crossing.
class LevelPlot
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 400;

    // The envelope to draw must have this many columns: one per pixel of the plot area.
    static int numColumns();

    static juce::Image draw(const LevelEnvelope& envelope, double sampleRate, const juce::String& title);

private:
    static juce::Rectangle<float> plotArea();
};
} // namespace flyvane::render

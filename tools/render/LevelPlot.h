#pragma once

#include "AmbisonicDirection.h"
#include "LevelEnvelope.h"

#include <juce_graphics/juce_graphics.h>

namespace flyvane::render
{
// A picture of each channel's level over time, in which the passes show as swells and the
// panning as the curves crossing.
class LevelPlot
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 400;

    // The envelope to draw must have this many columns: one per pixel of the plot area.
    static int numColumns();

    // Channel names for the legend, one per channel; without them, "Mono" or "Left" and "Right".
    static juce::Image draw(const LevelEnvelope& envelope, double sampleRate, const juce::String& title,
                            const juce::StringArray& channelNames = {});

    // Ambisonics: W's level above, and below it the direction a first-order decoder hears, its
    // azimuth and elevation in degrees.
    static juce::Image drawAmbisonic(const LevelEnvelope& envelope, const AmbisonicDirection& direction,
                                     double sampleRate, const juce::String& title);

private:
    static juce::Rectangle<float> plotArea();
};
} // namespace flyvane::render

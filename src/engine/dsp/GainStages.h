#pragma once

#include <cmath>

namespace flyvane
{
// Levels at or below this are silence, as in juce::Decibels.
constexpr float minusInfinityDb = -100.0f;

// The same arithmetic as juce::Decibels::decibelsToGain, so that the engine needs no framework.
inline float decibelsToGain(float decibels)
{
    return decibels > minusInfinityDb ? std::pow(10.0f, decibels * 0.05f) : 0.0f;
}

// Gain in decibels, then a cubic soft clip that maps [-1, 1] onto itself.
float softClip(float x, float driveDb);

// The clipper after its gain: softClip(x, d) == clipShape(x * juce::Decibels::decibelsToGain(d)).
float clipShape(float v);

// The input stage over one channel: the gain, then the clipper, in place.
void inputStage(float* samples, int numSamples, float gain);

// The mix and output stage over one channel: dry and wet blended linearly by "mix" in percent,
// then the output gain and the clipper, in place over the dry samples.
void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain);
} // namespace flyvane

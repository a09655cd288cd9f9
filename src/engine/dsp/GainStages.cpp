/*
 * Wraps the shared clipper and the dispatched clip kernels as the engine's gain stages; softClip
 * applies the drive's decibel gain before clipping.
 */
#include "dsp/GainStages.h"
#include "dsp/ClipShape.h"
#include "dsp/Kernels.h"

namespace flyvane
{
float clipShape(float v)
{
    return clipped(v);
}

float softClip(float x, float driveDb)
{
    return clipShape(x * decibelsToGain(driveDb));
}

void inputStage(float* samples, int numSamples, float gain)
{
    kernels::clip(samples, numSamples, gain);
}

void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain)
{
    // Percent becomes a weight: a mix of 25 gives dry 0.75 and wet 0.25.
    const auto m = mixPercent / 100.0f;
    kernels::mixAndClip(samples, wet, numSamples, 1.0f - m, m, gain);
}
} // namespace flyvane

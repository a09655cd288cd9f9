#pragma once

namespace flyvane
{
// The mix and output stage over the channels of an Ambisonic signal: dry and wet blended linearly
// by "mix" in percent, then the output gain, in every channel alike; then the clipper, through W.
// Each frame is scaled by clipShape(W) / W (its limit, 1.5, where W is too small to divide by),
// so that W is clipped as a mono signal would be and every other channel follows by the same
// gain: the direction the channels encode stays where it was, however hard the clip. W itself
// comes out exactly as the mono clipper gives it, so a NaN in W stays there and an infinite W
// clips to +-1 and silences the rest. In place over the dry channels; channel 0 is W.
void ambisonicMixAndOutputStage(float* const* channels, const float* const* wet, int numChannels, int numSamples,
                                float mixPercent, float gain);
} // namespace flyvane

#pragma once

#include "passes/Pass.h"

namespace flyvane
{
struct SideGains
{
    float even = 1.0f;
    float odd = 1.0f;
};

// Which side the sound enters from, and how far it has crossed at frame n.
bool entersFromOddSide(float angle);
SideGains sideGains(int n, int passLength, float angle);

// The design's stereo stage: carries the wet signal through the pass (its clock, its level law
// with each channel's pass-end fades, and the host tempo taken over), and ramps the channel on the
// side the sound does not come from. How the frames are split into calls changes no sample. When
// clock is given, it receives the pass position of every frame.
void motionStage(Pass& pass, const PassSettings& settings, float* const* channels, int numChannels, int numSamples,
                 float hostTempo, FrameClock* clock = nullptr);
} // namespace flyvane

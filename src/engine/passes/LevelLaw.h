#pragma once

namespace flyvane
{
// Level at the start and end of a pass when "vol" is 0; mid-pass is always 0 dB.
constexpr float depthAtVolZeroDb = -32.0f;

// Level at the pass ends in dB for a "vol" in percent.
float depthDb(float vol);

// Level of frame n of a pass, in dB and as a gain, by the formula.
float levelExponent(int n, int passLength, float depth);
float levelGain(int n, int passLength, float depth);

struct Pass;
struct PassSettings;
struct FrameClock;

// The level law of a pass over its next frames, as a gain: each frame's level times the pass-end
// fades, as the louder side of the stereo stage has it (which takes the side ramp's lift at an
// odd pass's half-pass point); and each frame's place in its pass. The pass's clock moves on as
// it plays.
void passLevels(Pass& pass, const PassSettings& settings, int numFrames, float hostTempo, FrameClock* clock,
                float* levels);
} // namespace flyvane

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
} // namespace flyvane

#include "passes/LevelLaw.h"
#include "dsp/GainStages.h"
#include "passes/Pass.h"

#include <algorithm>

namespace flyvane
{
float depthDb(float vol)
{
    return ((vol / -100.0f) + 1.0f) * depthAtVolZeroDb;
}

float levelExponent(int n, int passLength, float depth)
{
    const PassPoint p(n, passLength);
    const auto a = p.firstHalf ? depth * (1.0f - p.x / p.half) : depth * ((p.x - p.half) / p.half);
    return p.isShort ? std::min(a, 0.0f) : a;
}

float levelGain(int n, int passLength, float depth)
{
    return decibelsToGain(levelExponent(n, passLength, depth));
}

} // namespace flyvane

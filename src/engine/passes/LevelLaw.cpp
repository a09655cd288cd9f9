#include "passes/LevelLaw.h"
#include "dsp/GainStages.h"
#include "passes/Pass.h"
#include "passes/PassRuns.h"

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

namespace
{
// The louder side's gain: the level law, lifted where the side ramp lifts the moving side.
template <Fading fading> void levelsOfRun(const PassRun& run, float* levels)
{
    simd::forEachBatch(0, run.count,
                       [&](auto lanes, int k) FLYVANE_INLINE
                       {
                           using F = decltype(lanes);
                           const auto lift = sideRamp(simd::toFloat<F>(simd::lanes<F>(run.n + k)), run.point);
                           const auto level = leveled<fading>(run, 0, k, F(1.0f));
                           simd::store(levels + k, simd::greater(level, level * lift));
                       });
}
} // namespace

// A pair of channels hears the pass, as the stereo stage's does, so that the fades keep the
// same pace whichever renderer plays; the level is the louder side's.
void passLevels(Pass& pass, const PassSettings& settings, int numFrames, float hostTempo, FrameClock* clock,
                float* levels)
{
    playPassRuns(pass, settings, numFrames, 2, hostTempo, clock,
                 [levels](const PassRun& run, int first)
                 {
                     switch (run.fadingOf(0))
                     {
                     case Fading::none:
                         return levelsOfRun<Fading::none>(run, levels + first);
                     case Fading::silence:
                         return levelsOfRun<Fading::silence>(run, levels + first);
                     case Fading::in:
                         return levelsOfRun<Fading::in>(run, levels + first);
                     case Fading::out:
                         return levelsOfRun<Fading::out>(run, levels + first);
                     }
                 });
}

} // namespace flyvane

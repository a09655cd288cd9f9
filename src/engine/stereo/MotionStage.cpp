#include "stereo/MotionStage.h"
#include "dsp/Simd.h"
#include "passes/PassRuns.h"

namespace flyvane
{
bool entersFromOddSide(float angle)
{
    return angle >= 90.0f && angle < 270.0f;
}

SideGains sideGains(int n, int passLength, float angle)
{
    const PassPoint p(n, passLength);
    const auto ramp = sideRamp(p.x, p);

    // The channel on the side the sound comes from is full in the first half; the other rises,
    // then they swap roles and the first one falls.
    const auto evenMoves = p.firstHalf == entersFromOddSide(angle);
    return evenMoves ? SideGains { ramp, 1.0f } : SideGains { 1.0f, ramp };
}

namespace
{
// One channel through the run: the level law, and the side ramp when it moves.
template <Fading fading, bool moves> void shapeChannel(const PassRun& run, float* samples, int c)
{
    simd::forEachBatch(0, run.count,
                       [&](auto lanes, int k) FLYVANE_INLINE
                       {
                           using F = decltype(lanes);
                           auto s = leveled<fading>(run, c, k, simd::load<F>(samples + k));

                           if constexpr (moves)
                               s = s * sideRamp(simd::toFloat<F>(simd::lanes<F>(run.n + k)), run.point);

                           simd::store(samples + k, s);
                       });
}

template <bool moves> void shapeChannel(const PassRun& run, float* samples, int c)
{
    switch (run.fadingOf(c))
    {
    case Fading::none:
        return shapeChannel<Fading::none, moves>(run, samples, c);
    case Fading::silence:
        return shapeChannel<Fading::silence, moves>(run, samples, c);
    case Fading::in:
        return shapeChannel<Fading::in, moves>(run, samples, c);
    case Fading::out:
        return shapeChannel<Fading::out, moves>(run, samples, c);
    }
}
} // namespace

void motionStage(Pass& pass, const PassSettings& settings, float* const* channels, int numChannels, int numSamples,
                 float hostTempo, FrameClock* clock)
{
    playPassRuns(pass, settings, numSamples, numChannels, hostTempo, clock,
                 [&](const PassRun& run, int first)
                 {
                     // The channel on the side the sound comes from stays at full gain.
                     const auto evenMoves = run.point.firstHalf == entersFromOddSide(settings.angle);

                     for (int c = 0; c < numChannels; ++c)
                     {
                         if (((c & 1) != 0) != evenMoves)
                             shapeChannel<true>(run, channels[c] + first, c);
                         else
                             shapeChannel<false>(run, channels[c] + first, c);
                     }
                 });
}
} // namespace flyvane

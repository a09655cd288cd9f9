#include "space/AmbisonicOutputStage.h"
#include "dsp/ClipShape.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"

#include <array>

namespace flyvane
{
namespace
{
// Below this W the clipper's gain is taken as its limit at 0 rather than by dividing.
constexpr float smallestW = 1.0e-30f;

constexpr float gainAtZero = 1.5f;
} // namespace

void ambisonicMixAndOutputStage(float* const* channels, const float* const* wet, int numChannels, int numSamples,
                                float mixPercent, float gain)
{
    if (numChannels <= 0)
        return;

    const auto m = mixPercent / 100.0f;

    simd::forEachBatch(0, numSamples,
                       [&](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const auto stage = [&](int a)
                           {
                               const auto mixed =
                                   fade::blend(simd::load<F>(channels[a] + i), simd::load<F>(wet[a] + i), m);
                               return mixed * gain;
                           };

                           // W is clipped as a mono signal is; the rest follow it by the same gain.
                           const auto w = stage(0);
                           const auto clippedW = clipped(w);
                           const auto usable = simd::greater(w, -w) > F(smallestW);
                           const auto clipGain =
                               simd::select(usable, clippedW / simd::select(usable, w, F(1.0f)), F(gainAtZero));
                           simd::store(channels[0] + i, clippedW);

                           for (int a = 1; a < numChannels; ++a)
                               simd::store(channels[a] + i, stage(a) * clipGain);
                       });
}
} // namespace flyvane

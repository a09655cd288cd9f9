#include "dsp/GainStages.h"
#include "dsp/Avx2Kernels.h"
#include "dsp/ClipShape.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"

namespace flyvane
{
using simd::Floats;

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
    auto done = 0;
#if FLYVANE_AVX2_KERNELS
    if (avx2Available())
        done = clipAvx2(samples, numSamples, gain);
#endif

    simd::forEachBatch(done, numSamples,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           simd::store(samples + i, clipped(simd::load<F>(samples + i) * gain));
                       });
}

void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain)
{
    const auto m = mixPercent / 100.0f;
    auto done = 0;
#if FLYVANE_AVX2_KERNELS
    if (avx2Available())
        done = mixAndClipAvx2(samples, wet, numSamples, 1.0f - m, m, gain);
#endif

    simd::forEachBatch(done, numSamples,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const auto mixed = fade::blend(simd::load<F>(samples + i), simd::load<F>(wet + i), m);
                           simd::store(samples + i, clipped(mixed * gain));
                       });
}
} // namespace flyvane

/*
 * AVX2 forms of the FIR convolution and of the cubic clipper, alone or after a dry and wet mix.
 * convolveAvx2 walks the output in groups of up to 64 frames and lets convolveBatches pick a
 * convolveGroup sized to the group's batches of eight, so that every sum stays in a register
 * across all taps. The clip kernels cover only whole batches of eight and return where they
 * stopped, and the caller finishes the rest.
 */
#include "dsp/Avx2Kernels.h"

#include <immintrin.h>

namespace flyvane
{
namespace
{
constexpr unsigned lanes = 8;
// Eight batches of eight lanes: the widest group, and so the most sums held in registers at once.
constexpr unsigned groupFrames = 8 * lanes;

// A group's sums stay in registers, the lanes across frames.
template <unsigned batches> void convolveGroup(const float* h, int taps, const float* newest, float* out)
{
    __m256 sum[batches];

    for (unsigned b = 0; b < batches; ++b)
        sum[b] = _mm256_setzero_ps();

    // Each tap is broadcast to all lanes and fused into every batch's sum, so a frame's sum takes
    // its taps in the same order whichever group or batch holds it. Reads reach back taps - 1
    // frames before each output frame.
    for (int k = 0; k < taps; ++k)
    {
        const auto tap = _mm256_broadcast_ss(h + k);
        const auto* x = newest - k;

        for (unsigned b = 0; b < batches; ++b)
            sum[b] = _mm256_fmadd_ps(tap, _mm256_loadu_ps(x + b * lanes), sum[b]);
    }

    for (unsigned b = 0; b < batches; ++b)
        _mm256_storeu_ps(out + b * lanes, sum[b]);
}

void convolveBatches(int batches, const float* h, int taps, const float* newest, float* out)
{
    switch (batches)
    {
    case 1:
        return convolveGroup<1>(h, taps, newest, out);
    case 2:
        return convolveGroup<2>(h, taps, newest, out);
    case 3:
        return convolveGroup<3>(h, taps, newest, out);
    case 4:
        return convolveGroup<4>(h, taps, newest, out);
    case 5:
        return convolveGroup<5>(h, taps, newest, out);
    case 6:
        return convolveGroup<6>(h, taps, newest, out);
    case 7:
        return convolveGroup<7>(h, taps, newest, out);
    default:
        // Only the last group of a block can have fewer than eight batches, so every other group
        // comes here.
        return convolveGroup<8>(h, taps, newest, out);
    }
}

// The clipper's shape: the cubic 1.5 v - 0.5 v^3 worked out in double on [-1, 1], +-1 beyond,
// with the sample second in each min and max so that a NaN passes through, as the portable
// kernel does; no fused operations, so that every sample rounds as it does there.
__m256 clipped(__m256 v)
{
    const auto one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
    const auto c = _mm256_max_ps(minusOne, _mm256_min_ps(one, v));
    const auto cubic = [](__m256d d)
    {
        const auto third = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-0.5), d), d), d);
        return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1.5), d), third));
    };
    // The eight floats are split into two halves of four, widened to double for the cubic, then
    // narrowed and joined again.
    const auto low = cubic(_mm256_cvtps_pd(_mm256_castps256_ps128(c)));
    const auto high = cubic(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)));
    const auto z = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    return _mm256_max_ps(minusOne, _mm256_min_ps(one, z));
}
} // namespace

void convolveAvx2(const float* h, int taps, const float* newest, int count, float* out)
{
    for (int i = 0; i < count; i += static_cast<int>(groupFrames))
    {
        const auto left = static_cast<unsigned>(count - i);
        // With count 70, the first group has 64 frames and 8 batches, and the second has 6 frames
        // and (6 + 7) / 8 = 1 batch, which writes whole to out[71].
        const auto frames = left < groupFrames ? left : groupFrames;
        convolveBatches(static_cast<int>((frames + lanes - 1) / lanes), h, taps, newest + i, out + i);
    }
}

int clipAvx2(float* samples, int numSamples, float gain)
{
    const auto g = _mm256_set1_ps(gain);
    auto i = 0;

    // With numSamples 20 the loop runs for i = 0 and 8, and it returns 16; the caller clips the
    // last four frames.
    for (; i + static_cast<int>(lanes) <= numSamples; i += static_cast<int>(lanes))
        _mm256_storeu_ps(samples + i, clipped(_mm256_mul_ps(_mm256_loadu_ps(samples + i), g)));

    return i;
}

int mixAndClipAvx2(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain)
{
    const auto dry = _mm256_set1_ps(dryWeight), w = _mm256_set1_ps(wetWeight), g = _mm256_set1_ps(gain);
    auto i = 0;

    for (; i + static_cast<int>(lanes) <= numSamples; i += static_cast<int>(lanes))
    {
        // A separate multiply and add, not fused, so each sample rounds as it does in the portable
        // kernel.
        const auto mixed =
            _mm256_add_ps(_mm256_mul_ps(dry, _mm256_loadu_ps(samples + i)), _mm256_mul_ps(w, _mm256_loadu_ps(wet + i)));
        _mm256_storeu_ps(samples + i, clipped(_mm256_mul_ps(mixed, g)));
    }

    return i;
}
} // namespace flyvane

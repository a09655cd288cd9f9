#pragma once

// The kernels that cost most, written once on xsimd batches of any instruction set A, and built
// for several: dsp/Kernels.cpp builds them for the set the engine is built for, each
// dsp/Kernels<Set>.cpp for its own set (and is the only file built with that set's flags), and
// dsp/Kernels.cpp picks one at run time.
//
// An inline function compiled in a file built for a wider set could become the one copy the
// linker keeps for every file. So what those files instantiate from here must be a template on A
// (whose name then carries the set), never a plain function or a template on float alone.

#include "dsp/ClipShape.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstddef>
#include <utility>

namespace flyvane::kernels
{
template <class A> struct BuiltFor
{
    // out[i] = sum over k of h[k] * newest[i - k], for count frames; reads and writes whole
    // batches. Each frame's sum is taken tap by tap in one order wherever the frame falls, so
    // blocks of any size give the same samples; multiply-adds are fused where the set has them.
    static void convolve(const float* h, int taps, const float* newest, int count, float* out);

    // The clipper on gain * x, and on gain * (dryWeight * x + wetWeight * wet).
    static void clip(float* samples, int numSamples, float gain);
    static void mixAndClip(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight,
                           float gain);
};

#if FLYVANE_WIDE_KERNELS
using Avx2 = xsimd::fma3<xsimd::avx2>;
using Avx512 = xsimd::avx512f;

// Built in dsp/KernelsAvx2.cpp and dsp/KernelsAvx512.cpp.
extern template struct BuiltFor<Avx2>;
extern template struct BuiltFor<Avx512>;
#endif

namespace detail
{
// Accumulators held in registers at once: a group of frames is this many batches.
constexpr std::size_t groupBatches = 8;

// Filters the frames of one group, with the lanes across frames: no sum across lanes. Lanes past
// the group's frames read samples that are not yet there; their results are not used. The sums
// are written out one by one rather than looped over, so that they stay in registers.
template <class A, std::size_t... b>
void convolveGroup(const float* h, int taps, const float* newest, float* out, std::index_sequence<b...>)
{
    using Batch = xsimd::batch<float, A>;
    constexpr auto width = static_cast<int>(Batch::size);
    std::array<Batch, sizeof...(b)> sum { ((void)b, Batch(0.0f))... };

    for (int k = 0; k < taps; ++k)
    {
        const Batch tap(h[k]);
        const auto* x = newest - k;
        ((sum[b] = simd::fusedMultiplyAdd(tap, Batch::load_unaligned(x + static_cast<int>(b) * width), sum[b])), ...);
    }

    (sum[b].store_unaligned(out + static_cast<int>(b) * width), ...);
}

// A group of numBatches batches (1 to groupBatches) as a constant; a whole group, the common one,
// is tried first.
template <class A, std::size_t... n>
void convolveGroupOf(int numBatches, const float* h, int taps, const float* newest, float* out,
                     std::index_sequence<n...>)
{
    ((numBatches == static_cast<int>(groupBatches - n)
          ? convolveGroup<A>(h, taps, newest, out, std::make_index_sequence<groupBatches - n>())
          : void()),
     ...);
}

// out[i] = step(in[i]...) for count samples: whole batches, then the samples left in one batch
// padded with zeros. Lanes never mix, so every sample rounds as it would in a full batch.
template <class A, class Step, class... In>
inline FLYVANE_INLINE void lanewise(int count, float* out, Step step, const In*... in)
{
    using Batch = xsimd::batch<float, A>;
    constexpr auto size = Batch::size;
    constexpr auto width = static_cast<int>(size);
    auto i = 0;

    for (; i + width <= count; i += width)
        step(Batch::load_unaligned(in + i)...).store_unaligned(out + i);

    const auto rest = count - i;

    if (rest == 0)
        return;

    // Plain arrays: std::array<float, n> is not a template on A (see above).
    const auto padded = [i, rest](const float* from)
    {
        alignas(64) float lanes[size] = {};

        for (int k = 0; k < rest; ++k)
            lanes[k] = from[i + k];

        return Batch::load_aligned(lanes);
    };
    alignas(64) float result[size] = {};
    step(padded(in)...).store_aligned(result);

    for (int k = 0; k < rest; ++k)
        out[i + k] = result[k];
}
} // namespace detail

template <class A> void BuiltFor<A>::convolve(const float* h, int taps, const float* newest, int count, float* out)
{
    constexpr auto width = static_cast<int>(xsimd::batch<float, A>::size);
    constexpr auto groupFrames = static_cast<int>(detail::groupBatches) * width;

    for (int i = 0; i < count; i += groupFrames)
    {
        const auto frames = count - i < groupFrames ? count - i : groupFrames;
        detail::convolveGroupOf<A>((frames + width - 1) / width, h, taps, newest + i, out + i,
                                   std::make_index_sequence<detail::groupBatches>());
    }
}

template <class A> void BuiltFor<A>::clip(float* samples, int numSamples, float gain)
{
    using Batch = xsimd::batch<float, A>;
    const Batch g(gain);
    detail::lanewise<A>(
        numSamples, samples, [g](const Batch& x) FLYVANE_INLINE { return clipped(x * g); }, samples);
}

template <class A>
void BuiltFor<A>::mixAndClip(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight,
                             float gain)
{
    using Batch = xsimd::batch<float, A>;
    const Batch dry(dryWeight), w(wetWeight), g(gain);
    detail::lanewise<A>(
        numSamples, samples,
        [=](const Batch& x, const Batch& y) FLYVANE_INLINE { return clipped((dry * x + w * y) * g); }, samples, wet);
}
} // namespace flyvane::kernels

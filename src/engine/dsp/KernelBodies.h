#pragma once

// The kernels that cost most, written once on xsimd batches of any instruction set A. The files
// that include this header build them: dsp/Kernels.cpp for the set the engine is built for, and
// dsp/KernelsAvx2.cpp for AVX2 with FMA; dsp/Kernels.cpp picks one at run time.
//
// KernelsAvx2.cpp is built with -mavx2 -mfma. An inline function it compiles could become the one
// copy the linker keeps for every file, so what it instantiates from here must be a template on
// A (whose name then carries the set), never a plain function or a template on float alone.

#include "dsp/ClipShape.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstddef>
#include <utility>

namespace flyvane::kernels
{
// out[i] = sum over k of h[k] * newest[i - k], for count frames; reads and writes whole batches.
// Each frame's sum is taken tap by tap in one order wherever the frame falls, so blocks of any
// size give the same samples; multiply-adds are fused where the set has them.
struct Convolution
{
    template <class A> void operator()(A, const float* h, int taps, const float* newest, int count, float* out) const;
};

// The clipper on gain * x.
struct Clip
{
    template <class A> void operator()(A, float* samples, int numSamples, float gain) const;
};

// The clipper on gain * (dryWeight * x + wetWeight * wet).
struct MixAndClip
{
    template <class A>
    void operator()(A, float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight,
                    float gain) const;
};

#if FLYVANE_AVX2_KERNELS
// Built in dsp/KernelsAvx2.cpp only.
using Avx2 = xsimd::fma3<xsimd::avx2>;
extern template void Convolution::operator()(Avx2, const float*, int, const float*, int, float*) const;
extern template void Clip::operator()(Avx2, float*, int, float) const;
extern template void MixAndClip::operator()(Avx2, float*, const float*, int, float, float, float) const;
#endif

namespace detail
{
// Accumulators held in registers at once: a group of frames is this many batches.
constexpr int groupBatches = 8;

// Filters the frames of one group, with the lanes across frames: no sum across lanes. Lanes past
// the group's frames read samples that are not yet there; their results are not used.
template <class A, int batches> void convolveGroup(const float* h, int taps, const float* newest, float* out)
{
    using Batch = xsimd::batch<float, A>;
    constexpr auto width = static_cast<int>(Batch::size);
    std::array<Batch, static_cast<std::size_t>(batches)> sum;
    sum.fill(Batch(0.0f));

    for (int k = 0; k < taps; ++k)
    {
        const Batch tap(h[k]);
        const auto* x = newest - k;

        for (int b = 0; b < batches; ++b)
        {
            auto& s = sum[static_cast<std::size_t>(b)];
            s = xsimd::fma(tap, Batch::load_unaligned(x + b * width), s);
        }
    }

    for (int b = 0; b < batches; ++b)
        sum[static_cast<std::size_t>(b)].store_unaligned(out + b * width);
}

// The group's number of batches as a constant, so that its sums stay in registers.
template <class A, int... batches>
void convolveGroupOf(int numBatches, const float* h, int taps, const float* newest, float* out,
                     std::integer_sequence<int, batches...>)
{
    ((numBatches == batches + 1 ? convolveGroup<A, batches + 1>(h, taps, newest, out) : void()), ...);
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

template <class A>
void Convolution::operator()(A, const float* h, int taps, const float* newest, int count, float* out) const
{
    constexpr auto width = static_cast<int>(xsimd::batch<float, A>::size);
    constexpr auto groupFrames = detail::groupBatches * width;

    for (int i = 0; i < count; i += groupFrames)
    {
        const auto frames = count - i < groupFrames ? count - i : groupFrames;
        detail::convolveGroupOf<A>((frames + width - 1) / width, h, taps, newest + i, out + i,
                                   std::make_integer_sequence<int, detail::groupBatches>());
    }
}

template <class A> void Clip::operator()(A, float* samples, int numSamples, float gain) const
{
    using Batch = xsimd::batch<float, A>;
    const Batch g(gain);
    detail::lanewise<A>(
        numSamples, samples, [g](const Batch& x) FLYVANE_INLINE { return clipped(x * g); }, samples);
}

template <class A>
void MixAndClip::operator()(A, float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight,
                            float gain) const
{
    using Batch = xsimd::batch<float, A>;
    const Batch dry(dryWeight), w(wetWeight), g(gain);
    detail::lanewise<A>(
        numSamples, samples,
        [=](const Batch& x, const Batch& y) FLYVANE_INLINE { return clipped((dry * x + w * y) * g); }, samples, wet);
}
} // namespace flyvane::kernels

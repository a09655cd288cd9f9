#pragma once

// Float lanes to double lanes and back. xsimd 8 converts only between lanes of one size, so this
// is the one place that names processor instructions: SSE2's conversions where xsimd keeps four
// floats per register, portable lane-by-lane fallbacks everywhere else.

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

// xsimd's SSE levels keep four floats per register; with AVX and wider the fallbacks serve.
#if XSIMD_WITH_SSE2 && !XSIMD_WITH_AVX
#define FLYVANE_SSE_CONVERSIONS 1
#include <emmintrin.h>
#else
#define FLYVANE_SSE_CONVERSIONS 0
#endif

namespace flyvane::simd
{
using Floats = xsimd::batch<float>;
using Doubles = xsimd::batch<double>;
using Ints = xsimd::batch<std::int32_t>;

constexpr int width = static_cast<int>(Floats::size);
constexpr int halves = static_cast<int>(Floats::size / Doubles::size);
static_assert(Ints::size == Floats::size && halves * Doubles::size == Floats::size);

// The lanes of a batch of floats in double precision.
struct WideFloats
{
    std::array<Doubles, halves> part;
};

inline WideFloats loadHalves(const double* p)
{
    WideFloats w;

    for (int h = 0; h < halves; ++h)
        w.part[static_cast<std::size_t>(h)] = Doubles::load_unaligned(p + h * static_cast<int>(Doubles::size));

    return w;
}

inline void storeHalves(double* p, const WideFloats& w)
{
    for (int h = 0; h < halves; ++h)
        w.part[static_cast<std::size_t>(h)].store_unaligned(p + h * static_cast<int>(Doubles::size));
}

// Float lanes to double lanes, exactly.
inline WideFloats widen(const Floats& v)
{
#if FLYVANE_SSE_CONVERSIONS
    const __m128 x = v;
    return { { Doubles(_mm_cvtps_pd(x)), Doubles(_mm_cvtps_pd(_mm_movehl_ps(x, x))) } };
#else
    alignas(64) std::array<float, width> f {};
    alignas(64) std::array<double, width> d {};
    v.store_aligned(f.data());

    for (std::size_t k = 0; k < f.size(); ++k)
        d[k] = static_cast<double>(f[k]);

    return loadHalves(d.data());
#endif
}

inline double widen(float v)
{
    return static_cast<double>(v);
}

// Double lanes to float lanes, rounded to nearest.
inline Floats narrow(const WideFloats& w)
{
#if FLYVANE_SSE_CONVERSIONS
    const __m128d low = w.part[0], high = w.part[1];
    return Floats(_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
#else
    alignas(64) std::array<double, width> d {};
    alignas(64) std::array<float, width> f {};
    storeHalves(d.data(), w);

    for (std::size_t k = 0; k < f.size(); ++k)
        f[k] = static_cast<float>(d[k]);

    return Floats::load_aligned(f.data());
#endif
}

inline float narrow(double w)
{
    return static_cast<float>(w);
}

// Double lanes to ints, truncated toward zero; the values must fit an int.
inline Ints truncate(const WideFloats& w)
{
#if FLYVANE_SSE_CONVERSIONS
    const __m128d low = w.part[0], high = w.part[1];
    return Ints(_mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high)));
#else
    alignas(64) std::array<double, width> d {};
    alignas(64) std::array<std::int32_t, width> n {};
    storeHalves(d.data(), w);

    for (std::size_t k = 0; k < n.size(); ++k)
        n[k] = static_cast<std::int32_t>(d[k]);

    return Ints::load_aligned(n.data());
#endif
}

inline int truncate(double w)
{
    return static_cast<int>(w);
}
} // namespace flyvane::simd

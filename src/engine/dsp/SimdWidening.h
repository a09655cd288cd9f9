#pragma once

// Float lanes to double lanes and back, and fused multiply-adds, for batches of any instruction
// set. xsimd 8 converts only between lanes of one size, and leaves AVX-512's multiply-adds unfused,
// so this is the one place that names processor instructions: each x86 set's own, portable
// lane-by-lane fallbacks everywhere else. Everything here is a template on the instruction set, so
// that the files built for wider sets (dsp/KernelBodies.h) can include it without making a copy
// the rest of the engine might link to.

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#define FLYVANE_X86_INSTRUCTIONS 1
#include <immintrin.h>
#else
#define FLYVANE_X86_INSTRUCTIONS 0
#endif

namespace flyvane::simd
{
// The lanes of a batch of floats in double precision: the low half of the lanes, then the high.
template <class A> struct Widened
{
    std::array<xsimd::batch<double, A>, 2> part;
};

template <class A> struct WidenedBools
{
    std::array<xsimd::batch_bool<double, A>, 2> part;
};

template <class A> constexpr int floatLanes = static_cast<int>(xsimd::batch<float, A>::size);
template <class A> constexpr int doubleLanes = static_cast<int>(xsimd::batch<double, A>::size);

template <class A> Widened<A> loadHalves(const double* p)
{
    return { { xsimd::batch<double, A>::load_unaligned(p),
               xsimd::batch<double, A>::load_unaligned(p + doubleLanes<A>) } };
}

template <class A> void storeHalves(double* p, const Widened<A>& w)
{
    w.part[0].store_unaligned(p);
    w.part[1].store_unaligned(p + doubleLanes<A>);
}

namespace detail
{
template <class A> constexpr bool isAvx512 = std::is_base_of_v<xsimd::avx512f, A>;
template <class A> constexpr bool isAvx = std::is_base_of_v<xsimd::avx, A>;
template <class A> constexpr bool isSse = std::is_base_of_v<xsimd::sse2, A>;

template <class To, class From, std::size_t n> std::array<To, n> convertLanes(const std::array<From, n>& from)
{
    std::array<To, n> to {};

    for (std::size_t k = 0; k < n; ++k)
        to[k] = static_cast<To>(from[k]);

    return to;
}
} // namespace detail

// Float lanes to double lanes, exactly.
template <class A> Widened<A> widen(const xsimd::batch<float, A>& v)
{
#if FLYVANE_X86_INSTRUCTIONS
    if constexpr (detail::isAvx512<A>)
    {
        const __m512 x = v;
        const auto high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1));
        return { { _mm512_cvtps_pd(_mm512_castps512_ps256(x)), _mm512_cvtps_pd(high) } };
    }
    else if constexpr (detail::isAvx<A>)
    {
        const __m256 x = v;
        return { { _mm256_cvtps_pd(_mm256_castps256_ps128(x)), _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)) } };
    }
    else if constexpr (detail::isSse<A>)
    {
        const __m128 x = v;
        return { { _mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x)) } };
    }
    else
#endif
    {
        alignas(64) std::array<float, floatLanes<A>> f {};
        v.store_aligned(f.data());
        const auto d = detail::convertLanes<double>(f);
        return loadHalves<A>(d.data());
    }
}

inline double widen(float v)
{
    return static_cast<double>(v);
}

// Double lanes to float lanes, rounded to nearest.
template <class A> xsimd::batch<float, A> narrow(const Widened<A>& w)
{
#if FLYVANE_X86_INSTRUCTIONS
    if constexpr (detail::isAvx512<A>)
    {
        const __m512d low = w.part[0], high = w.part[1];
        const auto lowFloats = _mm512_castps256_ps512(_mm512_cvtpd_ps(low));
        const auto highFloats = _mm256_castps_pd(_mm512_cvtpd_ps(high));
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(lowFloats), highFloats, 1));
    }
    else if constexpr (detail::isAvx<A>)
    {
        const __m256d low = w.part[0], high = w.part[1];
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    }
    else if constexpr (detail::isSse<A>)
    {
        const __m128d low = w.part[0], high = w.part[1];
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }
    else
#endif
    {
        alignas(64) std::array<double, floatLanes<A>> d {};
        storeHalves(d.data(), w);
        const auto f = detail::convertLanes<float>(d);
        return xsimd::batch<float, A>::load_aligned(f.data());
    }
}

inline float narrow(double w)
{
    return static_cast<float>(w);
}

// Double lanes to ints, truncated toward zero; the values must fit an int.
template <class A> xsimd::batch<std::int32_t, A> truncate(const Widened<A>& w)
{
#if FLYVANE_X86_INSTRUCTIONS
    if constexpr (detail::isSse<A>)
    {
        const __m128d low = w.part[0], high = w.part[1];
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    }
    else
#endif
    {
        alignas(64) std::array<double, floatLanes<A>> d {};
        storeHalves(d.data(), w);
        const auto n = detail::convertLanes<std::int32_t>(d);
        return xsimd::batch<std::int32_t, A>::load_aligned(n.data());
    }
}

inline int truncate(double w)
{
    return static_cast<int>(w);
}

// Whether fusedMultiplyAdd fuses in a set: the FMA3 and FMA4 sets, AVX-512, and NEON where the
// processor has FMA.
template <class A>
constexpr bool fuses = std::is_base_of_v<xsimd::fma3<xsimd::sse4_2>, A> || std::is_base_of_v<xsimd::fma4, A> ||
                       std::is_base_of_v<xsimd::fma3<xsimd::avx>, A> ||
                       std::is_base_of_v<xsimd::fma3<xsimd::avx2>, A> || detail::isAvx512<A>
#if defined(__ARM_FEATURE_FMA)
                       || std::is_base_of_v<xsimd::neon, A>
#endif
    ;

// a * b + c rounded once, where the set has fused multiply-adds; a * b, rounded, + c elsewhere.
template <class A>
xsimd::batch<float, A> fusedMultiplyAdd(const xsimd::batch<float, A>& a, const xsimd::batch<float, A>& b,
                                        const xsimd::batch<float, A>& c)
{
#if FLYVANE_X86_INSTRUCTIONS
    if constexpr (detail::isAvx512<A>)
        return _mm512_fmadd_ps(a, b, c);
    else
#endif
        return xsimd::fma(a, b, c);
}

// The batches of the instruction set the engine's files are built for.
using Floats = xsimd::batch<float>;
using Doubles = xsimd::batch<double>;
using Ints = xsimd::batch<std::int32_t>;
using WideFloats = Widened<xsimd::default_arch>;

constexpr int width = static_cast<int>(Floats::size);
constexpr int halves = static_cast<int>(Floats::size / Doubles::size);
static_assert(Ints::size == Floats::size && halves == 2 && halves * Doubles::size == Floats::size);
} // namespace flyvane::simd

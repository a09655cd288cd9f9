#pragma once

// The engine's kernels are written once, as templates over their sample type: float, or a batch
// of floats in the widest registers the build targets (xsimd). Loops run whole batches, then the
// frames left over as batches of one, through the same code. This header holds what differs
// between the two: loads, stores, lane numbers, and double precision for lanes that need it.

#include "dsp/Inline.h"
#include "dsp/SimdWidening.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace flyvane::simd
{
// Comparisons of double lanes.
using WideBools = WidenedBools<xsimd::default_arch>;

template <typename F> constexpr bool isBatch = std::is_same_v<F, Floats>;

// The companions of a sample type: float goes with double and int.
template <typename F> using Wide = std::conditional_t<isBatch<F>, WideFloats, double>;
template <typename F> using IntsOf = std::conditional_t<isBatch<F>, Ints, int>;

// Runs body(F(), i) on each index i of count: whole batches first, then batches of one.
template <typename Body> inline FLYVANE_INLINE void forEachBatch(int from, int count, Body&& body)
{
    auto i = from;

    for (; i + width <= count; i += width)
        body(Floats(), i);

    for (; i < count; ++i)
        body(0.0f, i);
}

template <typename F> F load(const float* p)
{
    if constexpr (isBatch<F>)
        return Floats::load_unaligned(p);
    else
        return *p;
}

inline void store(float* p, const Floats& v)
{
    v.store_unaligned(p);
}

inline void store(float* p, float v)
{
    *p = v;
}

using xsimd::select;

inline float select(bool condition, float a, float b)
{
    return condition ? a : b;
}

inline double select(bool condition, double a, double b)
{
    return condition ? a : b;
}

inline int select(bool condition, int a, int b)
{
    return condition ? a : b;
}

// a < b ? a : b and a > b ? a : b, lane by lane, so that a NaN in b comes through. On x86 these
// are the processor's own min and max.
inline float lesser(float a, float b)
{
    return a < b ? a : b;
}

inline float greater(float a, float b)
{
    return a > b ? a : b;
}

template <class A> xsimd::batch<float, A> lesser(const xsimd::batch<float, A>& a, const xsimd::batch<float, A>& b)
{
    if constexpr (detail::isSse<A> || detail::isAvx<A> || detail::isAvx512<A>)
        return xsimd::min(a, b);
    else
        return xsimd::select(a < b, a, b);
}

template <class A> xsimd::batch<float, A> greater(const xsimd::batch<float, A>& a, const xsimd::batch<float, A>& b)
{
    if constexpr (detail::isSse<A> || detail::isAvx<A> || detail::isAvx512<A>)
        return xsimd::max(a, b);
    else
        return xsimd::select(a > b, a, b);
}

// An int comparison as a mask for float lanes.
inline Floats::batch_bool_type floatMask(const Ints::batch_bool_type& b)
{
    return xsimd::bool_cast(b);
}

inline bool floatMask(bool b)
{
    return b;
}

// Whether any lane holds.
inline bool any(bool b)
{
    return b;
}

inline bool any(const Ints::batch_bool_type& b)
{
    return xsimd::any(b);
}

// Whether every lane holds.
inline bool all(bool b)
{
    return b;
}

inline bool all(const Floats::batch_bool_type& b)
{
    return xsimd::all(b);
}

// Both conditions, lane by lane.
inline bool both(bool a, bool b)
{
    return a && b;
}

inline Floats::batch_bool_type both(const Floats::batch_bool_type& a, const Floats::batch_bool_type& b)
{
    return a & b;
}

inline float abs(float x)
{
    return std::abs(x);
}

inline Floats abs(const Floats& x)
{
    return xsimd::abs(x);
}

// Samples that are not finite become 0.
template <typename F> F finiteOrZero(F x)
{
    return select(x - x == F(0.0f), x, F(0.0f));
}

// The numbers first, first + 1, ... in the lanes.
template <typename F> IntsOf<F> lanes(int first)
{
    if constexpr (isBatch<F>)
    {
        alignas(64) static constexpr std::array<std::int32_t, 16> steps { 0, 1, 2,  3,  4,  5,  6,  7,
                                                                          8, 9, 10, 11, 12, 13, 14, 15 };
        static_assert(width <= static_cast<int>(steps.size()));
        return Ints(first) + Ints::load_aligned(steps.data());
    }
    else
    {
        return first;
    }
}

template <typename F> F toFloat(const IntsOf<F>& n)
{
    if constexpr (isBatch<F>)
        return xsimd::batch_cast<float>(n);
    else
        return static_cast<float>(n);
}

// Arithmetic on double lanes goes half by half; a plain double counts for every half.
inline const Doubles& partOf(const WideFloats& w, int h)
{
    return w.part[static_cast<std::size_t>(h)];
}

inline const Doubles::batch_bool_type& partOf(const WideBools& w, int h)
{
    return w.part[static_cast<std::size_t>(h)];
}

inline double partOf(double d, int)
{
    return d;
}

template <typename Op, typename... Args> auto mapHalves(Op op, const Args&... args)
{
    using Part = decltype(op(partOf(args, 0)...));
    std::conditional_t<std::is_same_v<Part, Doubles>, WideFloats, WideBools> result;

    for (int h = 0; h < halves; ++h)
        result.part[static_cast<std::size_t>(h)] = op(partOf(args, h)...);

    return result;
}

template <typename A, typename B>
constexpr bool oneIsWide = std::is_same_v<A, WideFloats> || std::is_same_v<B, WideFloats>;

template <typename A, typename B, typename = std::enable_if_t<oneIsWide<A, B>>>
WideFloats operator+(const A& a, const B& b)
{
    return mapHalves([](auto x, auto y) { return x + y; }, a, b);
}

template <typename A, typename B, typename = std::enable_if_t<oneIsWide<A, B>>>
WideFloats operator-(const A& a, const B& b)
{
    return mapHalves([](auto x, auto y) { return x - y; }, a, b);
}

template <typename A, typename B, typename = std::enable_if_t<oneIsWide<A, B>>>
WideFloats operator*(const A& a, const B& b)
{
    return mapHalves([](auto x, auto y) { return x * y; }, a, b);
}

template <typename A, typename B, typename = std::enable_if_t<oneIsWide<A, B>>>
WideFloats operator/(const A& a, const B& b)
{
    return mapHalves([](auto x, auto y) { return x / y; }, a, b);
}

template <typename A, typename B, typename = std::enable_if_t<oneIsWide<A, B>>>
WideBools operator>(const A& a, const B& b)
{
    return mapHalves([](auto x, auto y) { return x > y; }, a, b);
}

inline WideFloats select(const WideBools& condition, const WideFloats& a, const WideFloats& b)
{
    return mapHalves([](auto c, auto x, auto y) { return xsimd::select(c, x, y); }, condition, a, b);
}

inline WideFloats sqrt(const WideFloats& x)
{
    return mapHalves([](auto v) { return xsimd::sqrt(v); }, x);
}

using std::sqrt;
using xsimd::sqrt;

template <typename F> Wide<F> broadcastWide(double x)
{
    if constexpr (isBatch<F>)
    {
        WideFloats w;
        w.part.fill(Doubles(x));
        return w;
    }
    else
    {
        return x;
    }
}

template <typename F> Wide<F> loadWide(const double* p)
{
    if constexpr (isBatch<F>)
    {
        return loadHalves<xsimd::default_arch>(p);
    }
    else
    {
        return *p;
    }
}

inline void storeWide(double* p, const WideFloats& w)
{
    storeHalves(p, w);
}

inline void storeWide(double* p, double w)
{
    *p = w;
}

// The numbers first, first + 1, ... in double lanes, exactly.
template <typename F> Wide<F> wideLanes(int first)
{
    if constexpr (isBatch<F>)
    {
        alignas(64) static constexpr std::array<double, 8> steps { 0, 1, 2, 3, 4, 5, 6, 7 };
        static_assert(Doubles::size <= steps.size());
        const auto step = Doubles::load_aligned(steps.data());
        WideFloats w;

        for (int h = 0; h < halves; ++h)
            w.part[static_cast<std::size_t>(h)] =
                Doubles(static_cast<double>(first) + h * static_cast<double>(Doubles::size)) + step;

        return w;
    }
    else
    {
        return static_cast<double>(first);
    }
}

// A function of double lanes (a generic lambda) on float lanes: widened, applied, rounded back.
template <class A, typename Op> xsimd::batch<float, A> inDouble(const xsimd::batch<float, A>& v, Op op)
{
    const auto w = widen(v);
    return narrow(Widened<A> { { op(w.part[0]), op(w.part[1]) } });
}

template <typename Op> float inDouble(float v, Op op)
{
    return static_cast<float>(op(static_cast<double>(v)));
}

// Four samples side by side from each lane's own place (read(position) gives a pointer to them):
// element j of the result holds sample j of every lane's four.
template <typename F, typename Read> std::array<F, 4> fourFromEach(Read read, const IntsOf<F>& positions)
{
    if constexpr (isBatch<F>)
    {
        alignas(64) std::array<std::int32_t, width> at {};
        positions.store_aligned(at.data());

        if constexpr (width == 4)
        {
            // Each lane's four as a row, then the rows turned into columns.
            const auto a = Floats::load_unaligned(read(at[0])), b = Floats::load_unaligned(read(at[1]));
            const auto c = Floats::load_unaligned(read(at[2])), d = Floats::load_unaligned(read(at[3]));
            const auto asPairs = [](const Floats& v) { return xsimd::bitwise_cast<Doubles>(v); };
            const auto asFloats = [](const Doubles& v) { return xsimd::bitwise_cast<Floats>(v); };
            const auto ab01 = asPairs(xsimd::zip_lo(a, b)), ab23 = asPairs(xsimd::zip_hi(a, b));
            const auto cd01 = asPairs(xsimd::zip_lo(c, d)), cd23 = asPairs(xsimd::zip_hi(c, d));
            return { asFloats(xsimd::zip_lo(ab01, cd01)), asFloats(xsimd::zip_hi(ab01, cd01)),
                     asFloats(xsimd::zip_lo(ab23, cd23)), asFloats(xsimd::zip_hi(ab23, cd23)) };
        }
        else
        {
            alignas(64) std::array<std::array<float, width>, 4> columns {};

            for (int k = 0; k < width; ++k)
                for (int j = 0; j < 4; ++j)
                    columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                        read(at[static_cast<std::size_t>(k)])[j];

            return { Floats::load_aligned(columns[0].data()), Floats::load_aligned(columns[1].data()),
                     Floats::load_aligned(columns[2].data()), Floats::load_aligned(columns[3].data()) };
        }
    }
    else
    {
        const float* p = read(positions);
        return { p[0], p[1], p[2], p[3] };
    }
}
} // namespace flyvane::simd

#pragma once

#include "dsp/Simd.h"

namespace flyvane
{
// The clipper's shape on one sample or a batch: the cubic 1.5 v - 0.5 v^3, which maps [-1, 1]
// onto itself, and +-1 beyond. The sample goes first into each comparison, so that a NaN
// passes through, as the clipper's contract says; the cubic is worked out in double. Every stage
// that clips uses this one kernel.
template <typename F> inline FLYVANE_INLINE F clipped(F v)
{
    const auto one = F(1.0f), minusOne = F(-1.0f);
    const auto c = simd::greater(minusOne, simd::lesser(one, v));
    const auto z = simd::inDouble(c, [](auto d) { return 1.5 * d + ((-0.5 * d) * d) * d; });
    return simd::greater(minusOne, simd::lesser(one, z));
}
} // namespace flyvane

#pragma once

#include "dsp/Simd.h"
#include "stereo/StereoRenderer.h"

// The laws of the distance cues that both renderers apply frame by frame, on a sample or a batch.
namespace flyvane::laws
{
// The send's weight at frames n: silent at the pass boundaries, full a fade length inside.
template <typename F>
inline FLYVANE_INLINE F edgeWeight(const simd::IntsOf<F>& n, int passLength, float inverseFadeLength)
{
    const auto fromStart = simd::toFloat<F>(n);
    const auto fromEnd = simd::toFloat<F>(simd::IntsOf<F>(passLength) - n);
    const auto nearer = simd::lesser(fromEnd, fromStart) * inverseFadeLength;
    return simd::lesser(F(1.0f), nearer);
}

// How far the source is beyond the default course's nearest point, over as far again as that
// course's ends lie beyond it: 0 at the nearest point, 1 at the ends and beyond.
template <typename F> inline FLYVANE_INLINE F farness(F distance)
{
    constexpr auto defaultNearest = static_cast<float>(nearestDistance),
                   perEnds = static_cast<float>(1.0 / extraDistanceAtEnds);
    return simd::greater(F(0.0f), simd::lesser(F(1.0f), F((distance - defaultNearest) * perEnds)));
}
} // namespace flyvane::laws

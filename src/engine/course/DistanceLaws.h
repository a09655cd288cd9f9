#pragma once

#include "course/Course.h"
#include "dsp/CrossFader.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

// The laws of the distance cues that both renderers apply frame by frame, on a sample or a batch.
namespace flyvane::laws
{
// The default course's nearest distance, in course lengths, and how much farther its ends lie:
// sqrt(d0^2 + 1/4) - d0. With d0 = L / 4 the source is seen 63 degrees to either side at the pass
// ends, and the Doppler glide through mid-pass takes about a quarter of the pass.
constexpr double nearestDistance = Course::defaultNearest;
constexpr double extraDistanceAtEnds = 0.30901699437494745;

// The air absorption's cutoff at the pass ends at "verb" 100; it opens fully at mid-pass.
constexpr double farCutoffHz = 3000.0;

// Reverb send at "verb" 100.
constexpr float fullSend = 0.5f;

// The fade at the pass's edges, in frames: the fade time at the rate.
inline float edgeFadeLength(double sampleRate)
{
    return static_cast<float>(std::max(static_cast<double>(CrossFader::defaultFadeSeconds) * sampleRate, 1.0));
}

// The send's weight at frames n: silent at the pass boundaries, full a fade length inside.
template <typename F> inline FLYVANE_INLINE F edgeWeight(const simd::IntsOf<F>& n, int passLength, float fadeLength)
{
    const auto fromStart = simd::toFloat<F>(n);
    const auto fromEnd = simd::toFloat<F>(simd::IntsOf<F>(passLength) - n);
    return simd::lesser(F(1.0f), fade::weight(simd::lesser(fromEnd, fromStart), fadeLength));
}

// How far the source is beyond the default course's nearest point, over as far again as that
// course's ends lie beyond it: 0 at the nearest point, 1 at the ends and beyond.
template <typename F> inline FLYVANE_INLINE F farness(F distance)
{
    constexpr auto defaultNearest = static_cast<float>(nearestDistance),
                   perEnds = static_cast<float>(1.0 / extraDistanceAtEnds);
    return simd::greater(F(0.0f), simd::lesser(F(1.0f), F((distance - defaultNearest) * perEnds)));
}

// Far courses send more of the sound to the room, near ones less: as much as the default course at
// its own nearest distance.
inline float sendScaleAt(double nearest)
{
    return static_cast<float>(std::clamp(std::sqrt(nearest / nearestDistance), 0.25, 2.0));
}

// The air's one-pole coefficient falls by this much at the far cutoff, at "verb" 100.
inline float farAirDepth(double sampleRate)
{
    const auto cutoff = std::min(farCutoffHz, 0.45 * sampleRate);
    return static_cast<float>(std::exp(-2.0 * 3.141592653589793 * cutoff / sampleRate));
}
} // namespace flyvane::laws

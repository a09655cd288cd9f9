#pragma once

#include "course/Course.h"
#include "dsp/Simd.h"

namespace flyvane
{
// The source's speed as a fraction of the speed of sound at "pitch" 100. The sound is heard as it
// was sent, a travel time earlier, so the approach is the sharper side: about +5.6 semitones at
// the start of a pass and -4.0 at its end.
constexpr double fastestSpeed = 0.3;

// How fast the knobs may move the flight: the delay changes by at most this many samples per
// sample on top of the pass's own curve, which bends the pitch by at most 10 %.
constexpr double largestBend = 0.1;

// The source's flight along a line at one speed (a fraction of the speed of sound) over a pass of
// a length in samples, at a nearest distance in course lengths: the terms of its Doppler delay,
// worked out once. W is a double, or a batch of them.
//
// The sound heard at time u of the pass (from -1/2 to 1/2, in passes) was sent at the time s, from
// the point s of the course (the source covers one course length per pass), and travelled
// r(s) = sqrt(d0^2 + s^2) at the speed of sound: u - s = speed (r(s) - d0), the constant speed d0
// timing the course so that the sound sent from the nearest point is heard at mid-pass. Squared,
// this is a quadratic in s whose causal root (s before u, continuous in u) gives, with
// a = u + speed d0,
//   u - s = speed (sqrt(a^2 + (1 - speed^2) d0^2) - speed u - d0) / (1 - speed^2).
template <typename W> struct Flight
{
    W speed, scale, spread, nearest;

    // The delay in samples of the sound heard at time u.
    inline FLYVANE_INLINE W delayAt(const W& u) const
    {
        const auto a = u + speed * nearest;
        return scale * (simd::sqrt(a * a + spread) - speed * u - nearest);
    }

    // The same flight in every lane of a batch.
    template <typename F> Flight<simd::Wide<F>> inLanes() const
    {
        return { simd::broadcastWide<F>(speed), simd::broadcastWide<F>(scale), simd::broadcastWide<F>(spread),
                 simd::broadcastWide<F>(nearest) };
    }
};

Flight<double> flightAt(double speed, double passSamples, double nearest);

// The delay in passes at the pass start, the longest of the pass.
double startDelay(double speed, double nearest);

// The source's speed at "pitch" 100: fastestSpeed, or slower where the delay would not fit.
double fittingSpeed(double passSamples, double nearest, double maxDelaySamples);

// How far the knobs may move per sample so that the delay bends by at most largestBend: Pitch's
// amount (0 to 1), and the nearest distance in course lengths.
struct FlightGlides
{
    float pitchStep = 1.0f;
    double nearestStep = 1.0;
};

FlightGlides flightGlides(double passSamples, double fullSpeed, double nearest);
} // namespace flyvane

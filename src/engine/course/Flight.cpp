#include "course/Flight.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
Flight<double> flightAt(double speed, double passSamples, double nearest)
{
    const auto slowness = 1.0 - speed * speed;
    return { speed, passSamples * speed / slowness, slowness * nearest * nearest, nearest };
}

double startDelay(double speed, double nearest)
{
    return flightAt(speed, 1.0, nearest).delayAt(-0.5);
}

double fittingSpeed(double passSamples, double nearest, double maxDelaySamples)
{
    const auto longest = maxDelaySamples / passSamples;

    if (startDelay(fastestSpeed, nearest) <= longest)
        return fastestSpeed;

    auto fits = 0.0, tooFast = fastestSpeed;

    for (int step = 0; step < 60; ++step)
    {
        const auto speed = 0.5 * (fits + tooFast);
        (startDelay(speed, nearest) > longest ? tooFast : fits) = speed;
    }

    return fits;
}

FlightGlides flightGlides(double passSamples, double fullSpeed, double nearest)
{
    // How far the delay moves for a step of the knob: most at the pass start at full speed (the
    // delay grows faster than the speed there), or at the pass end when the source stands still.
    const auto h = 1.0e-6;
    const auto extraAtEnds = std::sqrt(nearest * nearest + 0.25) - nearest;
    const auto slope = std::max((startDelay(fullSpeed + h, nearest) - startDelay(fullSpeed, nearest)) / h, extraAtEnds);
    const auto deepest = passSamples * fullSpeed * slope;
    FlightGlides glides;
    glides.pitchStep = deepest > largestBend ? static_cast<float>(largestBend / deepest) : 1.0f;

    // The nearest distance moves the delay by at most a course length times the speed per unit.
    const auto nearestSlope = passSamples * fullSpeed / (1.0 - fullSpeed * fullSpeed);
    glides.nearestStep = nearestSlope > largestBend ? largestBend / nearestSlope : 1.0;
    return glides;
}
} // namespace flyvane

#include "course/Course.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

Course::Course(double angleDegrees, double distancePercent, double heightDegrees, Path path)
    : route(path), d0(std::clamp(finiteOr(distancePercent, 25.0), 0.1, 1000.0) / 100.0)
{
    // Angle turns the course clockwise seen from above: a rotation by -Angle about z.
    const auto angle = finiteOr(angleDegrees, 0.0) * pi / 180.0;
    const auto height = std::clamp(finiteOr(heightDegrees, 0.0), -90.0, 90.0) * pi / 180.0;
    const auto c = std::cos(angle), s = std::sin(angle);

    // Tilting about the direction of travel raises the nearest point and keeps the travel level.
    toNearest = { static_cast<float>(c * std::cos(height)), static_cast<float>(-s * std::cos(height)),
                  static_cast<float>(std::sin(height)) };
    travel = { static_cast<float>(-s), static_cast<float>(-c), 0.0f };

    // The line starts half a course length before its nearest point.
    startAngle = std::atan2(-0.5, d0);

    const auto degrees = std::fmod(std::fmod(finiteOr(angleDegrees, 0.0), 360.0) + 360.0, 360.0);
    turn = degrees < 90.0 || degrees >= 270.0 ? 1.0 : -1.0;
}

Path Course::path() const
{
    return route;
}

double Course::nearest() const
{
    return d0;
}

// From the line's start, a whole turn over the pass; towards the line's travel when it turns
// clockwise, away from it otherwise.
Direction Course::orbitAt(double s) const
{
    const auto psi = startAngle + turn * 2.0 * pi * (s + 0.5);
    const auto out = d0 * std::cos(psi);
    const auto along = d0 * std::sin(psi);
    return { static_cast<float>(out * toNearest.x + along * travel.x),
             static_cast<float>(out * toNearest.y + along * travel.y),
             static_cast<float>(out * toNearest.z + along * travel.z) };
}

double Course::distanceAt(double s) const
{
    return route == Path::line ? std::sqrt(d0 * d0 + s * s) : d0;
}
} // namespace flyvane

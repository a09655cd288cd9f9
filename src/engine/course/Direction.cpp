/*
 * Converts between azimuth and elevation in degrees and vectors, and measures directions:
 * normalising with a front fallback for vectors too short or not finite, and the angle between two
 * vectors from atan2 of their cross and dot products. All arithmetic is in double, rounded to
 * float only when a Direction is built.
 */
#include "course/Direction.h"

#include <cmath>

namespace flyvane
{
namespace
{
constexpr double degreesPerRadian = 57.295779513082320876798;

// Below this length a vector has no usable direction.
constexpr double shortest = 1.0e-20;
} // namespace

Direction Direction::fromDegrees(double azimuth, double elevation)
{
    // Azimuth 90, elevation 0 gives about (0, 1, 0), to the left.
    const auto a = azimuth / degreesPerRadian, e = elevation / degreesPerRadian;
    return { static_cast<float>(std::cos(a) * std::cos(e)), static_cast<float>(std::sin(a) * std::cos(e)),
             static_cast<float>(std::sin(e)) };
}

double Direction::azimuthDegrees() const
{
    return std::atan2(static_cast<double>(y), static_cast<double>(x)) * degreesPerRadian;
}

double Direction::elevationDegrees() const
{
    // Measured against the horizontal length, so any vector length works; straight up gives 90.
    const auto horizontal = std::hypot(static_cast<double>(x), static_cast<double>(y));
    return std::atan2(static_cast<double>(z), horizontal) * degreesPerRadian;
}

Direction Direction::normalised() const
{
    const auto length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);

    // The negated test also catches NaN; the fallback {} is the default front, (1, 0, 0).
    if (!(length > shortest) || !std::isfinite(length))
        return {};

    return { static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length) };
}

double Direction::degreesTo(const Direction& other) const
{
    // From the cross and dot products, which stays exact for small angles, where acos does not.
    const double ax = x, ay = y, az = z, bx = other.x, by = other.y, bz = other.z;
    const auto cross =
        std::sqrt(std::pow(ay * bz - az * by, 2) + std::pow(az * bx - ax * bz, 2) + std::pow(ax * by - ay * bx, 2));
    // A zero-length vector gives atan2(0, 0), which is 0 degrees.
    return std::atan2(cross, ax * bx + ay * by + az * bz) * degreesPerRadian;
}
} // namespace flyvane

#pragma once

// Courses of a source around the listener for the spatial tests, in the listener's frame (x
// forward, y left, z up), as runs of directions.

#include "course/Direction.h"

#include <cmath>
#include <vector>

namespace flyvane::test
{
struct Course
{
    std::vector<float> x, y, z;

    DirectionRun run(int from = 0) const
    {
        return { x.data() + from, y.data() + from, z.data() + from };
    }

    Direction at(int i) const
    {
        const auto k = static_cast<std::size_t>(i);
        return { x[k], y[k], z[k] };
    }

    int size() const
    {
        return static_cast<int>(x.size());
    }

    void add(double px, double py, double pz)
    {
        x.push_back(static_cast<float>(px));
        y.push_back(static_cast<float>(py));
        z.push_back(static_cast<float>(pz));
    }
};

constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;

// Turns a point by -angle about z: the course turns clockwise seen from above as Angle grows.
inline void turnClockwise(double angleDegrees, double& px, double& py)
{
    const auto a = angleDegrees * radiansPerDegree;
    const auto x = px * std::cos(a) + py * std::sin(a);
    const auto y = -px * std::sin(a) + py * std::cos(a);
    px = x;
    py = y;
}

// A line pass of four times its nearest distance: at Angle 0 from the left to the right in front
// of the listener, along -y at x = 1, nearest at mid-pass; Height tilts it about its direction of
// travel so that the nearest point rises to that elevation.
inline Course linePass(double angleDegrees, double heightDegrees, int frames)
{
    Course course;
    const auto h = heightDegrees * radiansPerDegree;

    for (int i = 0; i < frames; ++i)
    {
        const auto along = 2.0 - 4.0 * (i + 0.5) / frames;
        auto px = std::cos(h), py = along;
        const auto pz = std::sin(h);
        turnClockwise(angleDegrees, px, py);
        course.add(px, py, pz);
    }

    return course;
}

// Once round the listener, front, left, back, right, on a circle tilted about the left-right
// axis so that the front rises to the elevation Height and the back falls as far.
inline Course orbit(double angleDegrees, double heightDegrees, int frames)
{
    Course course;
    const auto h = heightDegrees * radiansPerDegree;

    for (int i = 0; i < frames; ++i)
    {
        const auto psi = 2.0 * 3.14159265358979323846 * (i + 0.5) / frames;
        auto px = std::cos(psi) * std::cos(h), py = std::sin(psi);
        const auto pz = std::cos(psi) * std::sin(h);
        turnClockwise(angleDegrees, px, py);
        course.add(px, py, pz);
    }

    return course;
}
} // namespace flyvane::test

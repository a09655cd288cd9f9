#pragma once

#include "course/Direction.h"

namespace flyvane
{
// The course a pass follows.
enum class Path
{
    line,
    orbit
};

// Where the moving source is during a pass, relative to the listener, in the listener's frame
// (x forward, y left, z up) and in units of the course length per pass. Everything that depends
// on the source's place reads it here: the Doppler, the air, the reverb's share, the binaural
// filters, the speaker gains and the picture.
//
// A line runs at the nearest distance d0 past the listener: at Angle 0 from left to right in front
// (along -y at x = d0), turned clockwise seen from above by Angle, and tilted about its own
// direction of travel so that its nearest point rises to Height. It covers one course length per
// pass, nearest at mid-pass. An orbit is a circle at d0 about the listener in the plane of that
// line, one turn per pass, starting where the line starts; it turns clockwise seen from above for
// the angles at which a line crosses from left to right (below 90 and from 270 on), the other way
// for the rest.
class Course
{
public:
    // Today's course: a quarter of the course length from the listener at its nearest.
    static constexpr double defaultNearest = 0.25;

    Course() = default;
    Course(double angleDegrees, double distancePercent, double heightDegrees, Path path);

    Path path() const;

    // d0, in course lengths.
    double nearest() const;

    // The source at time s of the pass, from -1/2 at its start to 1/2 at its end.
    Direction positionAt(double s) const
    {
        if (route != Path::line)
            return orbitAt(s);

        return { static_cast<float>(d0 * toNearest.x + s * travel.x),
                 static_cast<float>(d0 * toNearest.y + s * travel.y),
                 static_cast<float>(d0 * toNearest.z + s * travel.z) };
    }

    // A line's unit vectors: towards its nearest point, and along its travel.
    Direction nearestDirection() const
    {
        return toNearest;
    }

    Direction travelDirection() const
    {
        return travel;
    }

    // The source's distance at time s, without working out its place.
    double distanceAt(double s) const;

private:
    Direction orbitAt(double s) const;

    Path route = Path::line;
    double d0 = defaultNearest;
    Direction toNearest { 1.0f, 0.0f, 0.0f }; // unit vector to the nearest point
    Direction travel { 0.0f, -1.0f, 0.0f };   // unit direction of travel along the line
    double startAngle = 0.0;                  // the orbit's start, from toNearest towards travel
    double turn = 1.0;                        // +1 clockwise seen from above, -1 the other way
};
} // namespace flyvane

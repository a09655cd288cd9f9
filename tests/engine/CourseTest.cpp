/*
 * Tests Course, which maps a position s in [-0.5, 0.5] along a line pass or an orbit to a
 * Direction around the listener, given an angle, a distance setting and a height. Line cases are
 * checked at their start, nearest point and end. The tests also check that the course moves
 * continuously as the angle turns, that an orbit matches the line's start and radius, and which
 * way an orbit turns. Distances are in course lengths, and nonsense settings must still give
 * finite positions.
 */
#include "course/Course.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using flyvane::Course;
using flyvane::Direction;
using flyvane::Path;

// Compares component by component, so a failure shows which axis is off.
void expectNear(const Direction& a, const Direction& b, double tolerance = 1.0e-6)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// x forward, y left, z up; d0 = 0.25 at the default distance.
TEST(Course, ALineRunsPastTheListenerAsTheAngleTurnsIt)
{
    struct Case
    {
        const char* label;
        double angle, height;
        Direction start, middle, end;
    };
    // At angle 0 the line lies at x = 0.25 and runs one course length from y = +0.5 (left) to y =
    // -0.5 (right). Angle 90 turns it clockwise seen from above, so its nearest point (0.25, 0)
    // moves to (0, -0.25) on the right. Height 90 lifts the nearest point to straight overhead at
    // (0, 0, 0.25).
    const Case cases[] = {
        { "Angle 0: left to right in front",
          0.0,
          0.0,
          { 0.25f, 0.5f, 0.0f },
          { 0.25f, 0.0f, 0.0f },
          { 0.25f, -0.5f, 0.0f } },
        { "Angle 90: front to back on the right",
          90.0,
          0.0,
          { 0.5f, -0.25f, 0.0f },
          { 0.0f, -0.25f, 0.0f },
          { -0.5f, -0.25f, 0.0f } },
        { "Angle 180: right to left behind",
          180.0,
          0.0,
          { -0.25f, -0.5f, 0.0f },
          { -0.25f, 0.0f, 0.0f },
          { -0.25f, 0.5f, 0.0f } },
        { "Height 90: straight overhead",
          0.0,
          90.0,
          { 0.0f, 0.5f, 0.25f },
          { 0.0f, 0.0f, 0.25f },
          { 0.0f, -0.5f, 0.25f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A distance setting of 25 gives the nearest distance of 0.25.
        const Course course(c.angle, 25.0, c.height, Path::line);
        expectNear(course.positionAt(-0.5), c.start);
        expectNear(course.positionAt(0.0), c.middle);
        expectNear(course.positionAt(0.5), c.end);
    }
}

TEST(Course, Angle45RunsFromFrontLeftToBackRightAndHeightRaisesTheNearestPoint)
{
    const Course course(45.0, 25.0, 0.0, Path::line);
    const auto start = course.positionAt(-0.5), end = course.positionAt(0.5);
    EXPECT_GT(start.x, 0.0f);
    EXPECT_GT(start.azimuthDegrees(), 0.0) << "left of front";
    EXPECT_LT(end.x, 0.0f);
    EXPECT_LT(end.azimuthDegrees(), 0.0) << "right, behind";

    for (const auto height : { 0.0, 30.0, 60.0 })
        EXPECT_NEAR(Course(135.0, 40.0, height, Path::line).positionAt(0.0).elevationDegrees(), height, 1.0e-4);
}

// Turning the knob by a degree moves every point of the course a little: nowhere does it jump
// across the head.
TEST(Course, TheCourseMovesContinuouslyWithAngle)
{
    // A point at the end of the pass is sqrt(0.0625 + 0.25) ≈ 0.56 from the head, so one degree
    // moves it about 0.0098. The bound of 0.02 leaves room for that, while a jump across the head
    // would move it by about a whole course length.
    for (auto angle = 0.0; angle < 360.0; angle += 1.0)
        for (const auto s : { -0.5, -0.2, 0.0, 0.3, 0.5 })
        {
            const auto a = Course(angle, 25.0, 20.0, Path::line).positionAt(s);
            const auto b = Course(angle + 1.0, 25.0, 20.0, Path::line).positionAt(s);
            const auto moved = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
            ASSERT_LT(moved, 0.02) << angle << " " << s;
        }
}

TEST(Course, AnOrbitCirclesAtTheNearestDistanceFromWhereTheLineStarts)
{
    for (const auto angle : { 0.0, 45.0, 135.0, 200.0, 300.0 })
    {
        SCOPED_TRACE(angle);
        // The orbit's radius is the line's nearest distance (30 gives 0.3). It starts in the
        // line's start direction and returns there at s = 0.5.
        const Course orbit(angle, 30.0, 25.0, Path::orbit), line(angle, 30.0, 25.0, Path::line);
        EXPECT_NEAR(orbit.positionAt(-0.5).degreesTo(line.positionAt(-0.5)), 0.0, 1.0e-3);
        expectNear(orbit.positionAt(-0.5), orbit.positionAt(0.5), 1.0e-6);

        for (auto s = -0.5; s <= 0.5; s += 0.05)
            EXPECT_NEAR(std::hypot(orbit.positionAt(s).x, orbit.positionAt(s).y, orbit.positionAt(s).z), 0.3, 1.0e-6);

        // On an orbit the distance is the same at every s.
        EXPECT_NEAR(orbit.distanceAt(0.2), 0.3, 1.0e-12);
    }
}

// Seen from above, clockwise is the azimuth falling.
TEST(Course, AnOrbitTurnsClockwiseWhereTheLineCrossesFromLeftToRight)
{
    for (const auto& [angle, clockwise] :
         { std::pair { 0.0, true }, std::pair { 80.0, true }, std::pair { 300.0, true }, std::pair { 90.0, false },
           std::pair { 180.0, false } })
    {
        const Course orbit(angle, 25.0, 0.0, Path::orbit);
        auto turned = 0.0;

        // std::remainder folds each step into [-180, 180], so crossing from +180 to -180 counts as
        // a small step rather than a full turn. The loop makes 100 steps of about 3.6 degrees
        // each.
        for (auto s = -0.5; s < 0.5; s += 0.01)
            turned += std::remainder(orbit.positionAt(s + 0.01).azimuthDegrees() - orbit.positionAt(s).azimuthDegrees(),
                                     360.0);

        // One whole lap adds up to -360 clockwise or +360 anticlockwise.
        EXPECT_NEAR(turned, clockwise ? -360.0 : 360.0, 1.0e-3) << angle;
    }
}

TEST(Course, DistancesAreInCourseLengthsAndBadSettingsStayDefined)
{
    EXPECT_DOUBLE_EQ(Course(0.0, 25.0, 0.0, Path::line).nearest(), 0.25);
    EXPECT_DOUBLE_EQ(Course(0.0, 2.0, 0.0, Path::line).nearest(), 0.02);
    // At s = 0.5 the point is 0.5 along the line from a nearest point 0.25 away, giving sqrt(0.25²
    // + 0.5²).
    EXPECT_NEAR(Course(0.0, 25.0, 0.0, Path::line).distanceAt(0.5), std::sqrt(0.25 * 0.25 + 0.25), 1.0e-12);

    // A NaN angle, an infinite distance and a height of -1e9 are only required to give finite
    // coordinates.
    const Course odd(std::nan(""), INFINITY, -1.0e9, Path::line);
    const auto p = odd.positionAt(0.0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}
} // namespace

#include "space/ConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using flyvane::Direction;
using flyvane::HullFace;

// The hull that both the speakers' triangles and HRTF sets' triangles are cut from: every point on
// a sphere is a corner, a square face comes as two triangles, a plane through the head shows as a
// face with the head on it, and points with no inside give no hull.
TEST(ConvexHull, FacesOfPointsOnASphereAndNoneWithoutAnInside)
{
    const auto r = static_cast<float>(1.0 / std::sqrt(3.0));
    const std::vector<Direction> octahedron { { 1, 0, 0 },  { -1, 0, 0 }, { 0, 1, 0 },
                                              { 0, -1, 0 }, { 0, 0, 1 },  { 0, 0, -1 } };
    std::vector<Direction> cube;

    for (const auto x : { -r, r })
        for (const auto y : { -r, r })
            for (const auto z : { -r, r })
                cube.push_back({ x, y, z });

    // The front three speakers with the zenith and the nadir: the hull's back is two faces
    // through the head.
    const auto front = [](double azimuth) { return Direction::fromDegrees(azimuth, 0.0); };
    const std::vector<Direction> frontThree { front(30), front(-30), front(0), { 0, 0, 1 }, { 0, 0, -1 } };
    const std::vector<Direction> flat { { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } };

    struct Case
    {
        const char* name;
        std::vector<Direction> points;
        int faces, facesThroughHead;
        double headInside; // of the other faces
    };

    const Case cases[] = {
        { "octahedron", octahedron, 8, 0, 1.0 / std::sqrt(3.0) },
        { "cube", cube, 12, 0, 1.0 / std::sqrt(3.0) },
        { "front three and poles", frontThree, 6, 2, -1.0 },
        { "three points", { octahedron.begin(), octahedron.begin() + 3 }, 0, 0, 0.0 },
        { "one plane", flat, 0, 0, 0.0 },
        { "none", {}, 0, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto faces = flyvane::convexHullFaces(c.points.data(), static_cast<int>(c.points.size()));
        ASSERT_EQ(static_cast<int>(faces.size()), c.faces);
        std::vector<int> cornerOf(c.points.size(), 0);
        auto throughHead = 0;

        for (const auto& face : faces)
        {
            for (const auto corner : face.corner)
            {
                ASSERT_GE(corner, 0);
                ASSERT_LT(corner, static_cast<int>(c.points.size()));
                ++cornerOf[static_cast<size_t>(corner)];
            }

            if (std::abs(face.headInside) < 1.0e-6)
                ++throughHead;
            else if (c.headInside > 0.0)
                EXPECT_NEAR(face.headInside, c.headInside, 1.0e-6);
            else
                EXPECT_GT(face.headInside, 0.0);
        }

        EXPECT_EQ(throughHead, c.facesThroughHead);

        if (c.faces > 0)
            for (const auto n : cornerOf)
                EXPECT_GE(n, 3) << "every point is a corner of three faces or more";
    }
}
} // namespace

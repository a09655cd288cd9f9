#pragma once

#include "course/Direction.h"

#include <array>
#include <vector>

namespace flyvane
{
// One face of the convex hull of directions around the head.
struct HullFace
{
    std::array<int, 3> corner {};
    // How far inside the face's plane the head is: negative when outside, near zero when the plane
    // passes through it.
    double headInside = 0.0;
};

// The faces of the convex hull of the points, by Qhull, as triangles: a face with four or more
// corners on one plane comes cut along Qhull's choice of diagonals. Empty when Qhull finds no hull
// (fewer than four points, or all on one plane). Allocates: made off the audio thread.
std::vector<HullFace> convexHullFaces(const Direction* points, int numPoints);
} // namespace flyvane

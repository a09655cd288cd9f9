#pragma once

#include "course/Direction.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace flyvane
{
// Measured directions cut into triangles (the faces of their convex hull), so that any direction
// is weighted between the three measurements around it, barycentrically. Made off the audio
// thread; finding a direction's weights allocates nothing.
class SphereTriangulation
{
public:
    struct Triangle
    {
        std::array<int, 3> corner {};
        // The corners' weights from a direction d: inverse[j] . d, before normalising.
        std::array<std::array<float, 3>, 3> inverse {};
    };

    struct Weights
    {
        std::array<int, 3> corner {};
        std::array<float, 3> weight {}; // non-negative, summing to one
        int triangle = 0;
    };

    // No triangulation, and a message, for points that do not surround the listener (all on one
    // side, or all on one plane through the head).
    static std::optional<SphereTriangulation> of(const std::vector<Direction>& points, std::string& message);

    // The triangle that the direction passes through and its corners' weights. The search starts
    // at the triangle `hint` (the last one found), as a moving source stays near it.
    Weights weightsAt(Direction d, int hint = 0) const;

    const std::vector<Triangle>& triangles() const
    {
        return triangles_;
    }

    std::size_t memoryBytes() const
    {
        return triangles_.capacity() * sizeof(Triangle) + neighbours_.capacity() * sizeof(neighbours_[0]);
    }

private:
    // Steps the walk takes before the search looks at every triangle.
    static constexpr int maxWalk = 64;

    void findNeighbours();

    std::vector<Triangle> triangles_;
    std::vector<std::array<int, 3>> neighbours_; // across the edge opposite each corner; -1 for none
};
} // namespace flyvane

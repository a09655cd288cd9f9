#include "space/SphereTriangulation.h"

#include "space/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace flyvane
{
namespace
{
// The hull's faces as corner indices; empty when Qhull fails or the head is not inside.
std::vector<std::array<int, 3>> hullFaces(const std::vector<Direction>& points, std::string& message)
{
    const auto hull = convexHullFaces(points.data(), static_cast<int>(points.size()));
    std::vector<std::array<int, 3>> faces;

    if (hull.empty())
    {
        message = "its directions all lie on one plane";
        return faces;
    }

    for (const auto& face : hull)
    {
        // The head must be inside every face, with room to spare.
        if (face.headInside < 1.0e-3)
        {
            message = "its directions do not surround the listener";
            return {};
        }

        faces.push_back(face.corner);
    }

    return faces;
}

// The inverse of the matrix whose columns are the corners, as rows; false when the face is flat
// seen from the head.
bool invert(const std::array<Direction, 3>& c, std::array<std::array<float, 3>, 3>& inverse)
{
    const double a[3][3] = { { c[0].x, c[1].x, c[2].x }, { c[0].y, c[1].y, c[2].y }, { c[0].z, c[1].z, c[2].z } };
    const auto det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);

    if (!(std::abs(det) > 1.0e-9))
        return false;

    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
        {
            // The cofactor of a[col][r], over the determinant.
            const auto r1 = (col + 1) % 3, r2 = (col + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            const auto cofactor = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            inverse[static_cast<size_t>(r)][static_cast<size_t>(col)] = static_cast<float>(cofactor / det);
        }

    return true;
}

std::array<float, 3> rawWeights(const SphereTriangulation::Triangle& t, const Direction& d)
{
    std::array<float, 3> w {};

    for (size_t j = 0; j < 3; ++j)
        w[j] = t.inverse[j][0] * d.x + t.inverse[j][1] * d.y + t.inverse[j][2] * d.z;

    return w;
}

float smallest(const std::array<float, 3>& w)
{
    return std::min({ w[0], w[1], w[2] });
}
} // namespace

std::optional<SphereTriangulation> SphereTriangulation::of(const std::vector<Direction>& points, std::string& message)
{
    if (points.size() < 4)
    {
        message = "it has fewer than four directions";
        return std::nullopt;
    }

    std::vector<Direction> unit;

    for (const auto& p : points)
        unit.push_back(p.normalised());

    const auto faces = hullFaces(unit, message);

    if (faces.empty())
        return std::nullopt;

    SphereTriangulation triangulation;

    for (const auto& corner : faces)
    {
        Triangle t;
        t.corner = corner;

        if (invert({ unit[static_cast<size_t>(corner[0])], unit[static_cast<size_t>(corner[1])],
                     unit[static_cast<size_t>(corner[2])] },
                   t.inverse))
            triangulation.triangles_.push_back(t);
    }

    if (triangulation.triangles_.empty())
    {
        message = "its directions do not surround the listener";
        return std::nullopt;
    }

    triangulation.triangles_.shrink_to_fit();
    triangulation.findNeighbours();
    return triangulation;
}

// Each triangle's neighbour across the edge opposite each corner, for the walk in weightsAt.
void SphereTriangulation::findNeighbours()
{
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> sides;

    for (size_t t = 0; t < triangles_.size(); ++t)
        for (size_t j = 0; j < 3; ++j)
        {
            const auto a = triangles_[t].corner[(j + 1) % 3], b = triangles_[t].corner[(j + 2) % 3];
            sides[{ std::min(a, b), std::max(a, b) }].emplace_back(static_cast<int>(t), static_cast<int>(j));
        }

    neighbours_.assign(triangles_.size(), { -1, -1, -1 });

    for (const auto& [edge, faces] : sides)
        if (faces.size() == 2)
            for (size_t f = 0; f < 2; ++f)
                neighbours_[static_cast<size_t>(faces[f].first)][static_cast<size_t>(faces[f].second)] =
                    faces[1 - f].first;
}

SphereTriangulation::Weights SphereTriangulation::weightsAt(Direction d, int hint) const
{
    d = d.normalised();
    const auto count = static_cast<int>(triangles_.size());
    auto best = std::clamp(hint, 0, count - 1);
    auto bestWeights = rawWeights(triangles_[static_cast<size_t>(best)], d);

    // A moving source is mostly still in the triangle of the last look-up or near it: walk there
    // across the edge the direction lies beyond, which on the hull of points on a sphere reaches
    // the face within a few steps.
    for (int step = 0; step < maxWalk && smallest(bestWeights) < -1.0e-6f; ++step)
    {
        const auto& w = bestWeights;
        const auto beyond = static_cast<size_t>(w[0] <= w[1] ? (w[0] <= w[2] ? 0 : 2) : (w[1] <= w[2] ? 1 : 2));
        const auto next = neighbours_[static_cast<size_t>(best)][beyond];

        if (next < 0)
            break;

        best = next;
        bestWeights = rawWeights(triangles_[static_cast<size_t>(best)], d);
    }

    // Every direction passes through some face, so the search ends at one with no negative
    // weight; rounding at an edge can leave all a hair below zero, when the least negative wins.
    if (smallest(bestWeights) < -1.0e-6f)
        for (int i = 0; i < count; ++i)
        {
            const auto w = rawWeights(triangles_[static_cast<size_t>(i)], d);

            if (smallest(w) > smallest(bestWeights))
            {
                best = i;
                bestWeights = w;

                if (smallest(w) >= -1.0e-6f)
                    break;
            }
        }

    Weights result;
    result.triangle = best;
    result.corner = triangles_[static_cast<size_t>(best)].corner;
    auto sum = 0.0f;

    for (size_t j = 0; j < 3; ++j)
    {
        result.weight[j] = std::max(0.0f, bestWeights[j]);
        sum += result.weight[j];
    }

    for (auto& w : result.weight)
        w = sum > 0.0f ? w / sum : 1.0f / 3.0f;

    return result;
}
} // namespace flyvane

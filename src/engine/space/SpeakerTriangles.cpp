#include "space/SpeakerTriangles.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
struct Vec
{
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec vec(const Direction& d)
{
    return { d.x, d.y, d.z };
}

Vec operator-(const Vec& a, const Vec& b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

Vec operator+(const Vec& a, const Vec& b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec cross(const Vec& a, const Vec& b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

// Whether the great-circle arcs ab and cd cross at a point inside both; arcs that share an end do
// not count.
bool arcsCross(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
{
    constexpr double tolerance = 1.0e-9;
    const auto n1 = cross(a, b), n2 = cross(c, d);

    if (dot(n1, c) * dot(n1, d) >= -tolerance || dot(n2, a) * dot(n2, b) >= -tolerance)
        return false;

    // The two circles meet at +-p; both arcs must hold the same one.
    const auto p = cross(n1, n2);
    return dot(p, a + b) * dot(p, c + d) > 0.0;
}

double arcLength(const Vec& a, const Vec& b)
{
    return std::atan2(length(cross(a, b)), dot(a, b));
}

// A real speaker this close to the zenith or the nadir takes the virtual one's place.
constexpr double poleZ = 0.98;

// A plane this close to a point holds it.
constexpr double onPlane = 1.0e-6;

} // namespace

SpeakerTriangles::SpeakerTriangles(const SpeakerLayout& layout)
{
    std::array<Direction, maxPoints> points {};
    std::array<int, maxPoints> channels {};
    auto numPoints = 0, numDirectional = 0;
    auto top = false, bottom = false;

    for (int c = 0; c < layout.size(); ++c)
    {
        if (const auto d = directionOf(layout.role(c)))
        {
            ++numDirectional;
            points[static_cast<std::size_t>(numPoints)] = *d;
            channels[static_cast<std::size_t>(numPoints++)] = c;
            top = top || d->z > poleZ;
            bottom = bottom || d->z < -poleZ;
        }
    }

    if (numDirectional < 3)
        return;

    // Virtual corners have no channel of their own.
    if (!top)
    {
        points[static_cast<std::size_t>(numPoints)] = { 0.0f, 0.0f, 1.0f };
        channels[static_cast<std::size_t>(numPoints++)] = -1;
    }

    if (!bottom)
    {
        points[static_cast<std::size_t>(numPoints)] = { 0.0f, 0.0f, -1.0f };
        channels[static_cast<std::size_t>(numPoints++)] = -1;
    }

    addFaceCentres(points, channels, numPoints);
    triangulate(points, channels, numPoints);
}

namespace
{
// Calls face(i, j, k, normal, offset) for each triple of points whose plane, normal . p = offset,
// has every point on its inner side: the faces of the hull. Points on one plane give more
// triples than the face needs.
template <typename Points, typename Face> void forEachHullTriple(const Points& at, int numPoints, Face&& face)
{
    for (int i = 0; i < numPoints; ++i)
        for (int j = i + 1; j < numPoints; ++j)
            for (int k = j + 1; k < numPoints; ++k)
            {
                auto normal = cross(at(j) - at(i), at(k) - at(i));
                const auto size = length(normal);

                if (size < 1.0e-9)
                    continue;

                normal = { normal.x / size, normal.y / size, normal.z / size };
                auto offset = dot(normal, at(i));

                // A face through the listener's head would pan with gains of both signs.
                if (std::abs(offset) < onPlane)
                    continue;

                if (offset < 0.0)
                {
                    normal = { -normal.x, -normal.y, -normal.z };
                    offset = -offset;
                }

                auto isFace = true;

                for (int p = 0; p < numPoints && isFace; ++p)
                    isFace = dot(normal, at(p)) <= offset + onPlane;

                if (isFace)
                    face(i, j, k, normal, offset);
            }
}
} // namespace

void SpeakerTriangles::addFaceCentres(std::array<Direction, maxPoints>& points, std::array<int, maxPoints>& channels,
                                      int& numPoints)
{
    const auto at = [&](int i) { return vec(points[static_cast<std::size_t>(i)]); };
    std::array<Vec, maxPoints> centres {};
    auto numCentres = 0;

    forEachHullTriple(at, numPoints,
                      [&](int, int, int, const Vec& normal, double offset)
                      {
                          Vec sum;
                          auto onFace = 0;

                          for (int p = 0; p < numPoints; ++p)
                              if (std::abs(dot(normal, at(p)) - offset) <= onPlane)
                              {
                                  sum = sum + at(p);
                                  ++onFace;
                              }

                          if (onFace < 4)
                              return;

                          const auto size = length(sum);
                          const Vec centre { sum.x / size, sum.y / size, sum.z / size };

                          for (int c = 0; c < numCentres; ++c)
                              if (dot(centres[static_cast<std::size_t>(c)], centre) > 1.0 - 1.0e-9)
                                  return;

                          if (numCentres < maxPoints)
                              centres[static_cast<std::size_t>(numCentres++)] = centre;
                      });

    for (int c = 0; c < numCentres && numPoints < maxPoints; ++c)
    {
        const auto& centre = centres[static_cast<std::size_t>(c)];
        points[static_cast<std::size_t>(numPoints)] = { static_cast<float>(centre.x), static_cast<float>(centre.y),
                                                        static_cast<float>(centre.z) };
        channels[static_cast<std::size_t>(numPoints++)] = -1;
    }
}

void SpeakerTriangles::triangulate(const std::array<Direction, maxPoints>& points,
                                   const std::array<int, maxPoints>& channels, int numPoints)
{
    struct Candidate
    {
        std::array<int, 3> corner {};
        double perimeter = 0.0;
    };

    const auto at = [&](int i) { return vec(points[static_cast<std::size_t>(i)]); };
    std::array<Candidate, maxPoints * maxPoints> candidates {};
    auto numCandidates = 0;

    forEachHullTriple(at, numPoints,
                      [&](int i, int j, int k, const Vec&, double)
                      {
                          if (numCandidates < static_cast<int>(candidates.size()))
                              candidates[static_cast<std::size_t>(numCandidates++)] = {
                                  { i, j, k },
                                  arcLength(at(i), at(j)) + arcLength(at(j), at(k)) + arcLength(at(k), at(i))
                              };
                      });

    // Where several triples cover one face, the shortest that do not cross are kept.
    std::stable_sort(candidates.begin(), candidates.begin() + numCandidates,
                     [](const Candidate& a, const Candidate& b) { return a.perimeter < b.perimeter; });

    std::array<std::array<int, 3>, maxTriangles> chosen {};
    auto numChosen = 0;

    for (int c = 0; c < numCandidates && numChosen < maxTriangles; ++c)
    {
        const auto& corner = candidates[static_cast<std::size_t>(c)].corner;
        auto crosses = false;

        for (int t = 0; t < numChosen && !crosses; ++t)
            for (int e = 0; e < 3 && !crosses; ++e)
                for (int f = 0; f < 3 && !crosses; ++f)
                {
                    const auto& other = chosen[static_cast<std::size_t>(t)];
                    crosses = arcsCross(
                        at(corner[static_cast<std::size_t>(e)]), at(corner[static_cast<std::size_t>((e + 1) % 3)]),
                        at(other[static_cast<std::size_t>(f)]), at(other[static_cast<std::size_t>((f + 1) % 3)]));
                }

        if (!crosses)
            chosen[static_cast<std::size_t>(numChosen++)] = corner;
    }

    // Each virtual corner is shared among the real speakers it has an edge to.
    std::array<std::array<bool, SpeakerLayout::maxChannels>, maxPoints> around {};
    std::array<int, maxPoints> numAround {};

    for (int t = 0; t < numChosen; ++t)
        for (const auto p : chosen[static_cast<std::size_t>(t)])
            for (const auto q : chosen[static_cast<std::size_t>(t)])
            {
                const auto channel = channels[static_cast<std::size_t>(q)];
                auto& shared = around[static_cast<std::size_t>(p)];

                if (channels[static_cast<std::size_t>(p)] < 0 && channel >= 0 &&
                    !shared[static_cast<std::size_t>(channel)])
                {
                    shared[static_cast<std::size_t>(channel)] = true;
                    ++numAround[static_cast<std::size_t>(p)];
                }
            }

    count = numChosen;

    for (int t = 0; t < numChosen; ++t)
    {
        const auto& corner = chosen[static_cast<std::size_t>(t)];
        auto& triangle = triangles[static_cast<std::size_t>(t)];

        // The inverse of the matrix whose columns are the corners: its rows, by cross products.
        const auto a = at(corner[0]), b = at(corner[1]), c = at(corner[2]);
        const auto determinant = dot(a, cross(b, c));
        const std::array<Vec, 3> rows { cross(b, c), cross(c, a), cross(a, b) };

        for (std::size_t j = 0; j < 3; ++j)
            triangle.inverse[j] = { static_cast<float>(rows[j].x / determinant),
                                    static_cast<float>(rows[j].y / determinant),
                                    static_cast<float>(rows[j].z / determinant) };

        // Each channel's weighting of the three corner gains.
        std::array<std::array<double, 3>, SpeakerLayout::maxChannels> weights {};

        for (std::size_t j = 0; j < 3; ++j)
        {
            const auto p = static_cast<std::size_t>(corner[j]);

            if (channels[p] >= 0)
            {
                weights[static_cast<std::size_t>(channels[p])][j] += 1.0;
                continue;
            }

            for (std::size_t channel = 0; channel < SpeakerLayout::maxChannels; ++channel)
                if (around[p][channel])
                    weights[channel][j] += 1.0 / std::sqrt(static_cast<double>(numAround[p]));
        }

        triangle.numTaps = 0;

        for (std::size_t channel = 0; channel < SpeakerLayout::maxChannels; ++channel)
        {
            const auto& w = weights[channel];

            if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0)
                continue;

            auto& tap = triangle.taps[static_cast<std::size_t>(triangle.numTaps++)];
            tap.channel = static_cast<int>(channel);
            tap.weight = { static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]) };

            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k)
                    triangle.gram[j][k] += static_cast<float>(w[j] * w[k]);
        }
    }
}
} // namespace flyvane

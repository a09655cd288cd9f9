/*
 * Builds the panning triangles for a layout once, at construction. The directional channels become
 * points, with a channel map in which -1 marks a virtual point. Virtual zenith and nadir points
 * are added where no real speaker sits near a pole, then the centres of flat hull faces are added.
 * addFaceCentres must run before triangulate so that those centres become corners of the final
 * hull. Each kept triangle stores an inverse for its corner gains, taps that spread those gains
 * over real channels, and a gram matrix for their summed power.
 */
#include "space/SpeakerTriangles.h"

#include "space/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The angle between two directions in radians, whatever their lengths; atan2 of the sine-like and
// cosine-like parts stays accurate near 0 and π, where acos of a dot product loses precision.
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

    // Channels whose role has no direction are skipped; channels[] records which channel each
    // point came from.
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

    // count stays 0, so SpeakerPanner falls back to spread for layouts like this.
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

    // Centres go in before triangulating, so the hull built there cuts each flat face evenly
    // around its centre instead of along a diagonal.
    addFaceCentres(points, channels, numPoints);
    triangulate(points, channels, numPoints);
}

namespace
{
struct Plane
{
    Vec normal;
    double offset = 0.0;
};

// The plane through a hull face's corners, its normal pointing away from the head; none for a
// face through the head, which would pan with gains of both signs.
template <typename Points> bool planeOf(const Points& at, const std::array<int, 3>& corner, Plane& plane)
{
    const auto a = at(corner[0]);
    auto normal = cross(at(corner[1]) - a, at(corner[2]) - a);
    const auto size = length(normal);

    // A near-zero cross product means the corners are collinear and span no plane.
    if (size < 1.0e-9)
        return false;

    normal = { normal.x / size, normal.y / size, normal.z / size };
    auto offset = dot(normal, a);

    // The offset is the plane's distance from the head; near zero, the head lies on the face and
    // the corner matrix would be singular.
    if (std::abs(offset) < onPlane)
        return false;

    // Sorted corners can reverse the winding, so the normal's sign is set by the offset, not by
    // corner order.
    if (offset < 0.0)
    {
        normal = { -normal.x, -normal.y, -normal.z };
        offset = -offset;
    }

    plane = { normal, offset };
    return true;
}

// The hull's faces with their corners in ascending order, those through the head left out.
template <typename Points>
std::vector<std::array<int, 3>> hullTriangles(const Points& at, const Direction* points, int numPoints)
{
    std::vector<std::array<int, 3>> faces;

    for (const auto& face : convexHullFaces(points, numPoints))
    {
        auto corner = face.corner;
        // Ascending corners make a face read the same whatever order the hull reports it in, which
        // the later sorts need for a fixed result.
        std::sort(corner.begin(), corner.end());
        Plane plane;

        if (planeOf(at, corner, plane))
            faces.push_back(corner);
    }

    return faces;
}
} // namespace

void SpeakerTriangles::addFaceCentres(std::array<Direction, maxPoints>& points, std::array<int, maxPoints>& channels,
                                      int& numPoints)
{
    struct Centre
    {
        Vec direction;
        // The face's first three points, which keep the centres in one order whatever order the
        // hull's faces come in.
        std::array<int, 3> first {};
    };

    const auto at = [&](int i) { return vec(points[static_cast<std::size_t>(i)]); };
    std::vector<Centre> centres;

    for (const auto& corner : hullTriangles(at, points.data(), numPoints))
    {
        Plane plane;
        // Every face here already passed planeOf inside hullTriangles, so plane is always filled.
        planeOf(at, corner, plane);
        Vec sum;
        std::array<int, 3> first {};
        auto onFace = 0;

        // All points on the face's plane are gathered, not only its three corners, since a flat
        // quadrilateral reaches the hull as two triangles that each find the same four points.
        for (int p = 0; p < numPoints; ++p)
            if (std::abs(dot(plane.normal, at(p)) - plane.offset) <= onPlane)
            {
                sum = sum + at(p);

                if (onFace < 3)
                    first[static_cast<std::size_t>(onFace)] = p;

                ++onFace;
            }

        // Three points on the plane make an ordinary triangle, which needs no centre.
        if (onFace < 4)
            continue;

        // The sum's component along the outward normal is onFace times the positive offset, so
        // size is never zero; normalising puts the centre on the unit sphere, outward of the flat
        // face.
        const auto size = length(sum);
        const Vec centre { sum.x / size, sum.y / size, sum.z / size };
        // Each triangle of a flat face yields the same centre, so near-identical directions are
        // kept once.
        const auto known = std::any_of(centres.begin(), centres.end(),
                                       [&](const Centre& c) { return dot(c.direction, centre) > 1.0 - 1.0e-9; });

        if (!known)
            centres.push_back({ centre, first });
    }

    std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) { return a.first < b.first; });

    for (const auto& centre : centres)
    {
        // Centres past maxPoints are dropped, and the sort above fixes which ones.
        if (numPoints == maxPoints)
            break;

        const auto& c = centre.direction;
        points[static_cast<std::size_t>(numPoints)] = { static_cast<float>(c.x), static_cast<float>(c.y),
                                                        static_cast<float>(c.z) };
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
    std::vector<Candidate> candidates;

    for (const auto& corner : hullTriangles(at, points.data(), numPoints))
        candidates.push_back({ corner, arcLength(at(corner[0]), at(corner[1])) +
                                           arcLength(at(corner[1]), at(corner[2])) +
                                           arcLength(at(corner[2]), at(corner[0])) });

    // Shortest first, then by corners: an order that does not hang on the order Qhull reports in.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b)
              { return a.perimeter != b.perimeter ? a.perimeter < b.perimeter : a.corner < b.corner; });

    std::array<std::array<int, 3>, maxTriangles> chosen {};
    // At most maxTriangles faces are kept, the shortest first.
    const auto numChosen = std::min(static_cast<int>(candidates.size()), maxTriangles);

    for (int t = 0; t < numChosen; ++t)
        chosen[static_cast<std::size_t>(t)] = candidates[static_cast<std::size_t>(t)].corner;

    // Each virtual corner is shared among the real speakers it has an edge to.
    std::array<std::array<bool, SpeakerLayout::maxChannels>, maxPoints> around {};
    std::array<int, maxPoints> numAround {};

    // For each virtual corner p, around[p] marks every real channel sharing a chosen triangle with
    // it, counted once however many triangles they share.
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
        // planeOf rejected faces through the head, so the corners are independent and the
        // determinant is non-zero. Its sign follows the sorted corner order, and dividing by it
        // keeps the inverse right either way.
        const auto determinant = dot(a, cross(b, c));
        // Row j dotted with corner j gives the determinant and with the other two gives 0, so g =
        // inverse · d solves d = g0 a + g1 b + g2 c.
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
                // A real channel can also be around a virtual corner of the same triangle, so both
                // weights add into its row: for example 1 from its own corner and 0.5 from a
                // zenith ringed by four speakers.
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

            // Channels the triangle does not reach get no tap, so the panner works through only
            // numTaps entries.
            if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0)
                continue;

            auto& tap = triangle.taps[static_cast<std::size_t>(triangle.numTaps++)];
            tap.channel = static_cast<int>(channel);
            tap.weight = { static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]) };

            // gram sums w wᵀ over the taps, so gᵀ gram g equals the sum of each channel's squared
            // gain (w · g)², the total power from which the gains can be normalised.
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k)
                    triangle.gram[j][k] += static_cast<float>(w[j] * w[k]);
        }
    }
}
} // namespace flyvane

#pragma once

#include "course/Direction.h"
#include "space/SpeakerLayout.h"

#include <array>

namespace flyvane
{
// The speakers of a layout cut into the triangles that vector-base amplitude panning pans
// between: the faces of the convex hull of their directions, with a virtual speaker at the
// zenith and one at the nadir (unless a real one sits there), and one at the centre of any face
// with four or more corners on one plane (the rear four of 7.1.4), so that such a face is cut
// alike on both sides rather than along one of its diagonals. A virtual corner's gain is shared
// equally among the real speakers it has an edge to. The LFE is no corner.
//
// The hull is Qhull's, as for HRTF sets (convexHullFaces), so making these allocates: they are
// made when the renderer is prepared. The triangles are kept in fixed arrays, so copies are free;
// a layout with fewer than three speakers that have a direction gets no triangles.
class SpeakerTriangles
{
public:
    // The speakers, the zenith and the nadir, and the centres of faces with more than three
    // corners.
    static constexpr int maxPoints = 2 * SpeakerLayout::maxChannels + 2;
    static constexpr int maxTriangles = 2 * maxPoints - 4;

    // A channel's gain as a weighting of the triangle's three corner gains.
    struct Tap
    {
        int channel = 0;
        std::array<float, 3> weight {};
    };

    struct Triangle
    {
        // Corner gains from the direction: g[j] = inverse[j] . d.
        std::array<std::array<float, 3>, 3> inverse {};
        // The channels' total power from the corner gains: g^T gram g.
        std::array<std::array<float, 3>, 3> gram {};
        // The channels the corners reach.
        std::array<Tap, SpeakerLayout::maxChannels> taps {};
        int numTaps = 0;
    };

    explicit SpeakerTriangles(const SpeakerLayout& layout = {});

    // 2 V - 4 for V corners that surround the listener.
    int size() const
    {
        return count;
    }

    const Triangle& operator[](int t) const
    {
        return triangles[static_cast<std::size_t>(t)];
    }

private:
    static void addFaceCentres(std::array<Direction, maxPoints>& points, std::array<int, maxPoints>& channels,
                               int& numPoints);
    void triangulate(const std::array<Direction, maxPoints>& points, const std::array<int, maxPoints>& channels,
                     int numPoints);

    std::array<Triangle, maxTriangles> triangles {};
    int count = 0;
};
} // namespace flyvane

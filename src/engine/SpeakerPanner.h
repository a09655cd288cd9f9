#pragma once

#include "Direction.h"
#include "SpeakerLayout.h"

#include <array>

namespace flyvane
{
// Vector-base amplitude panning over a speaker layout, in three dimensions. The speakers'
// directions, with a virtual speaker at the zenith and one at the nadir, are cut into the
// triangles of their convex hull; a source direction is panned between the three corners of the
// triangle it falls in. A virtual corner's gain is shared equally among the real speakers around
// it, and the gains are scaled so that their squares sum to 1: the total power stays constant as
// the source moves, and no gain jumps where it crosses from one triangle to the next. A face of
// the hull with four or more corners on one plane (the rear four of 7.1.4) gets a virtual
// speaker at its centre, shared among its corners, so that it is cut alike on both sides rather
// than along one of its diagonals.
//
// On the horizon a source lies on the edge between two neighbouring speakers, so a layout
// without height speakers (5.1, 7.1) pans there exactly as pairwise panning in the plane would;
// above or below it, the virtual corner spreads the sound over the whole ring, reaching all
// speakers alike straight overhead, instead of jumping from one side to the other.
//
// The LFE is never given a gain. All tables are made in the constructor, in fixed arrays: a
// panner is a value with no memory of its own, and no method allocates.
class SpeakerPanner
{
public:
    // The speakers, the zenith and the nadir, and the centres of faces with more than three
    // corners.
    static constexpr int maxPoints = 2 * SpeakerLayout::maxChannels + 2;
    static constexpr int maxTriangles = 2 * maxPoints - 4;

    explicit SpeakerPanner(const SpeakerLayout& layout = {});

    const SpeakerLayout& layout() const
    {
        return speakers;
    }

    // How many triangles the hull was cut into: 2 V - 4 for V corners when they surround the
    // listener.
    int numTriangles() const
    {
        return triangleCount;
    }

    // The gains for one direction (of any length), one per channel: the LFE's 0, their squares
    // summing to 1. A layout with no speaker that has a direction gets all 0.
    void gains(Direction direction, float* channelGains) const;

    // The gains for a run of frames' directions, into channelGains[channel][frame]. Each frame's
    // search starts at the triangle of the frame before, so a moving source costs about one 3 x 3
    // product per frame; how the frames are split into runs changes nothing.
    void gains(DirectionRun directions, int numFrames, float* const* channelGains);

    // Adds the mono source, panned frame by frame along the directions, into the layout's
    // channels (the LFE's is left as it is).
    void addPanned(const float* source, DirectionRun directions, float* const* outputs, int numFrames);

private:
    // A channel's gain as a weighting of a triangle's three corner gains.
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
        std::array<Tap, SpeakerLayout::maxChannels> taps {};
        int numTaps = 0;
    };

    static void addFaceCentres(std::array<Direction, maxPoints>& points, std::array<int, maxPoints>& channels,
                               int& numPoints);
    void triangulate(const std::array<Direction, maxPoints>& points, const std::array<int, maxPoints>& channels,
                     int numPoints);

    // The triangle a direction falls in, trying firstGuess first.
    int find(float x, float y, float z, int firstGuess) const;
    void spread(const Direction& d, float* channelGains) const;

    // sink(channel, frame, gain) takes each channel's gain that is not 0, as a float or a batch.
    // hint is the triangle to try first, and becomes the one found.
    template <typename Sink> void panFrame(DirectionRun directions, int i, int& hint, Sink&& sink) const;
    template <typename Sink> void panRun(DirectionRun directions, int numFrames, Sink&& sink);

    SpeakerLayout speakers;
    std::array<Triangle, maxTriangles> triangles {};
    int triangleCount = 0;

    // Fewer than three speakers with a direction: each speaker's gain follows how far it faces
    // the source instead.
    std::array<Direction, SpeakerLayout::maxChannels> speakerDirections {};
    std::array<bool, SpeakerLayout::maxChannels> directional {};
    int numDirectional = 0;

    // The triangle of the last frame panned, where the next frame's search starts.
    int lastTriangle = 0;
};
} // namespace flyvane

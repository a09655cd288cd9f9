#pragma once

#include "course/Direction.h"
#include "space/SpeakerLayout.h"
#include "space/SpeakerTriangles.h"

#include <array>

namespace flyvane
{
// Vector-base amplitude panning over a speaker layout, in three dimensions: a source direction is
// panned between the three corners of the triangle (SpeakerTriangles) it falls in, and the gains
// are scaled so that their squares sum to 1. The total power stays constant as the source moves,
// and no gain jumps where it crosses from one triangle to the next.
//
// On the horizon a source lies on the edge between two neighbouring speakers, so a layout
// without height speakers (5.1, 7.1) pans there exactly as pairwise panning in the plane would;
// above or below it, the virtual zenith or nadir spreads the sound over the whole ring, reaching
// all speakers alike straight overhead, instead of jumping from one side to the other.
//
// The LFE is never given a gain. A panner is a value with no memory of its own beyond fixed
// arrays, made in the constructor; no method allocates.
class SpeakerPanner
{
public:
    explicit SpeakerPanner(const SpeakerLayout& layout = {});

    const SpeakerLayout& layout() const
    {
        return speakers;
    }

    int numTriangles() const
    {
        return triangles.size();
    }

    // The gains for one direction (of any length), one per channel: the LFE's 0, their squares
    // summing to 1. A layout with no speaker that has a direction gets all 0.
    void gains(Direction direction, float* channelGains) const;

    // The gains for a run of frames' directions, into channelGains[channel][frame]. Each frame's
    // search starts at the triangle of the frame before, so a moving source costs about one 3 x 3
    // product per frame, and frames go in batches; how they are split into runs changes nothing.
    void gains(DirectionRun directions, int numFrames, float* const* channelGains);

    // Adds the mono source, panned frame by frame along the directions, into the layout's
    // channels (the LFE's is left as it is).
    void addPanned(const float* source, DirectionRun directions, float* const* outputs, int numFrames);

private:
    // The triangle a direction falls in, trying firstGuess first.
    int find(float x, float y, float z, int firstGuess) const;

    // Fewer than three speakers with a direction make no triangles: each speaker's gain then
    // follows how far it faces the source.
    void spread(const Direction& d, float* channelGains) const;

    // sink(channel, frame, gain) takes each channel's gain that is not 0, as a float or a batch.
    // hint is the triangle to try first, and becomes the one found.
    template <typename Sink> void panFrame(DirectionRun directions, int i, int& hint, Sink&& sink) const;
    template <typename Sink> void panRun(DirectionRun directions, int numFrames, Sink&& sink);

    SpeakerLayout speakers;
    SpeakerTriangles triangles;
    std::array<Direction, SpeakerLayout::maxChannels> speakerDirections {};
    std::array<bool, SpeakerLayout::maxChannels> directional {};

    // The triangle of the last frame panned, where the next frame's search starts.
    int lastTriangle = 0;
};
} // namespace flyvane

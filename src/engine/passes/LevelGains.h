#pragma once

namespace flyvane
{
// The level law's gains without a power of ten per frame. In decibels the law is a straight line
// in each half of the pass, so its gains are a geometric sequence: each frame's gain is the one
// `stride` frames back times a constant ratio, in double precision, which keeps independent
// chains of multiplies for the processor to overlap. The sequence starts anew from an exact power
// of ten at each half, every anchorFrames frames, and wherever the frames stop following each
// other or the length or depth changes, which keeps the gains within a few parts in 10^8 of the
// exact law. Each gain depends only on its frame and where the sequence started, never on how
// the frames are split into calls, and any pass length costs the same.
class LevelGains
{
public:
    static constexpr int stride = 16;
    static constexpr int anchorFrames = 4096;

    // Gains of frames n to n + count - 1 of a pass, into gains.
    void fill(int n, int count, int passLength, float depth, float* gains);

private:
    void restart(int passLength, float depth);
    void startSegment(int n);
    double exactGain(int n) const;

    int length = 0;
    float depthOfGains = 0.0f;
    int switchPoint = 0;          // first frame of the second half
    bool isShort = false;         // short passes hold the gain at unity at the half-pass point
    bool exactEveryFrame = false; // for depths the sequence cannot follow
    double half = 1.0;            // the half-pass in frames

    // The ratio over 0 to stride frames, rising in the first half and falling in the second.
    double risePowers[stride + 1] = {}, fallPowers[stride + 1] = {};

    int anchor = 0; // the frame the sequence started at
    double anchorGain = 0.0;
    int anchorEnd = 0; // where it starts anew
    int expected = -1; // the frame that continues it
    bool inFirstHalf = true;
    double recent[stride] = {}; // the last gains, by frame from the anchor modulo stride
};
} // namespace flyvane

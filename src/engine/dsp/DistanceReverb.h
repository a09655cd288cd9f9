#pragma once

#include "dsp/RingBuffer.h"
#include "space/DiffuseField.h"

#include <array>
#include <cstddef>
#include <vector>

namespace flyvane
{
// A stereo room: two allpass diffusers per input, then an eight-line feedback delay network
// with a Hadamard matrix, lines of mutually prime lengths and a damping filter in each line, so
// that highs die away faster than lows. It takes its memory in prepare only.
//
// For more channels it gives up to 16 decorrelated outputs: the eight rows of the Hadamard
// matrix over the lines' ends (two of them the stereo sides), and the eight rows again over taps
// halfway along the lines, whose contents are tens of milliseconds apart from the ends.
//
// Every delay is longer than the runs of frames it processes, so a run reads only what earlier
// runs wrote: each step works on whole runs, with no dependency from one frame to the next.
class DistanceReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr int maxDiffuseChannels = 2 * numLines;
    static_assert(DiffuseField::maxChannels <= maxDiffuseChannels);

    // Decay to -60 dB at low frequencies, and the same at the top of the band as a fraction of it.
    static constexpr double decaySeconds = 1.8;
    static constexpr double highDecayRatio = 0.3;

    // Time after the input ends until the output has fallen by 90 dB: one and a half decays,
    // plus the longest path through the diffusers and a line.
    static constexpr double tailSeconds = 1.5 * decaySeconds + 0.1;

    // Above this rate the lines keep the lengths they have here, so memory stays bounded.
    static constexpr double largestSizedRate = 384000.0;

    void prepare(double sampleRate);
    bool isPrepared() const;
    void clear();

    // False once the input has been silent long enough for the tail to fall 240 dB; the network
    // then stands still (and costs nothing) until the input returns.
    bool isRinging() const;

    std::size_t memoryBytes() const;

    // The lines' lengths in samples at the prepared rate.
    const std::array<int, numLines>& lineLengths() const;

    // Adds the reverb of the sends to the outputs. right may be null: a mono output then gets
    // both sides. Null sends are silence, so that the tail rings out.
    void process(const float* sendLeft, const float* sendRight, float* left, float* right, int numSamples);

    // Adds the reverb of the sends to the field's channels, each its own decorrelated output at
    // its gain (DiffuseField). Null outputs are skipped; null sends are silence. With
    // DiffuseField::stereo() the two channels get what the stereo outputs above get.
    void process(const float* sendLeft, const float* sendRight, float* const* outputs, const DiffuseField& field,
                 int numSamples);

private:
    struct Allpass
    {
        RingBuffer ring;
        int length = 1;
        int position = 0;
    };

    static void diffuse(std::array<Allpass, 2>& pair, const float* send, float* out, int numSamples);

    // Frames are processed in runs of at most this many, through the scratch buffers.
    static constexpr int largestRun = 256;

    // The frames from the start of the block that the network runs over before it falls idle,
    // or, while it is idle, that it skips; updates the idle state as it goes.
    int framesToRun(const float* sendLeft, const float* sendRight, int numSamples);
    int framesToSkip(const float* sendLeft, const float* sendRight, int numSamples) const;

    // Runs the sends through the diffusers run by run, handing each run to runNetwork(start, count).
    template <typename RunNetwork>
    void processRuns(const float* sendLeft, const float* sendRight, int numSamples, RunNetwork&& runNetwork);

    // The network over one run of diffused frames; emit(f, i, ends, halfways) adds frame i's
    // outputs from the Hadamard rows over the lines' ends and, when asked for, their halfway taps.
    template <bool halfwayTaps, typename Emit> void runNetwork(int numSamples, Emit&& emit);

    std::array<Allpass, 2> diffusersLeft, diffusersRight;
    std::array<RingBuffer, numLines> lines;
    std::array<int, numLines> lengths {};

    // The taps halfway along the lines, and their damping filters.
    std::array<int, numLines> halfwayLengths {};
    std::array<float, numLines> halfwayNow {}, halfwayBefore {};

    // Each line's damping filter: g ((1 - p) x[n] + p x[n - 1]).
    std::array<float, numLines> now {}, before {};

    // Scratch for one run: the diffused inputs.
    std::vector<float> diffusedLeft, diffusedRight;

    int runLength = 1;
    int writePosition = 0;
    int quietFrames = 0;
    int framesUntilSilent = 1;
    bool idle = true;
};
} // namespace flyvane

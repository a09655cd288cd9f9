#pragma once

#include "dsp/RingBuffer.h"

#include <cstddef>
#include <vector>

namespace flyvane
{
// One delay line per channel whose delay may change on every sample, read with third-order
// Lagrange interpolation. It takes its memory in prepare and never on the audio thread.
class DopplerDelay
{
public:
    // The longest delay. Two seconds hold the full Doppler curve for passes up to about 21 s.
    static constexpr double longestDelaySeconds = 2.0;

    // Above this rate the lines keep the size they have here, and the longest delay in seconds
    // shrinks instead, so that memory stays bounded whatever rate a host announces.
    static constexpr double largestSizedRate = 384000.0;

    // Audio written after the history is forgotten rises from silence over this time, so that a
    // delayed read never starts with a step.
    static constexpr double onsetSeconds = 0.01;

    void prepare(double sampleRate, int numChannels);
    bool isPrepared() const;

    // Drops what was written so far: later reads of it give silence.
    void forgetHistory();

    // The longest delay in samples that process honours; longer ones are held at it.
    double maxDelaySamples() const;

    std::size_t memoryBytes() const;

    // Frame by frame: writes each channel's sample, then replaces it with the channel read
    // delays[i] samples late (0 gives the sample just written). Non-finite input is stored as 0.
    void process(float* const* channels, int numChannels, const double* delays, int numSamples);

    // Writes without reading, so that the history stays current while no delay is heard.
    void write(const float* const* channels, int numChannels, int numSamples);

    // Reads the first numSamples frames of the last run that process or write took in (at most
    // runFrames) once more, at other delays: a second listener to the same audio, for a pass
    // that fades out while another takes over.
    void readLastRunAgain(float* const* channels, int numChannels, const double* delays, int numSamples);

    // Frames go through the lines, and through everything that reads them, in runs of at most
    // this many; the line keeps a run's room beyond the longest delay.
    static constexpr int runFrames = 1024;

    // Channels beyond this many pass through unchanged.
    static constexpr int maxRunChannels = 8;

private:
    void writeRun(const float* const* channels, int numChannels, int numSamples);
    void readRun(float* const* channels, int numChannels, const double* delays, int numSamples);
    void advance(int numSamples);

    std::vector<RingBuffer> lines;
    int size = 0;
    int writePosition = 0;
    int history = 0; // samples written since the history was forgotten, up to size
    int lastRunPosition = 0, lastRunHistory = 0, lastRunLength = 0;
    int onsetLength = 1;
    double maxDelay = 0.0;
};
} // namespace flyvane

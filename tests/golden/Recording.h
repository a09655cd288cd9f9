#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace flyvane::test
{
// What is kept of a render: per channel, every stride-th sample from the first, and the sums of
// squares and of magnitudes over all samples.
struct Recording
{
    std::string name;
    int rate = 0, frames = 0, channels = 0, stride = 1;
    std::vector<std::vector<float>> decimated;
    std::vector<double> sumSquares, sumAbs;

    // Keeps a render's channels, each of `frames` samples.
    static Recording of(std::string name, int rate, int stride, const float* const* channels, int numChannels,
                        int frames);
};

// Writes a recording to a file, replacing it; false when it cannot.
bool writeRecording(const Recording& recording, const juce::File& file);

// The recording a file holds, or else why there is none: the file is missing, or it is damaged
// (cut short, changed, or not of this format).
std::pair<Recording, std::string> readRecording(const juce::File& file);
} // namespace flyvane::test

#pragma once

#include <cstddef>
#include <vector>

namespace flyvane
{
// A measured HRTF set reduced to what the ear filters need: per measured direction a
// minimum-phase impulse response for each ear (the time of arrival taken out) and the interaural
// time difference that was taken out, all at one sample rate. A plain value: it is what the
// build-time tool embeds, what a user's SOFA file is read into, and what a set is built from.
class HrirTable
{
public:
    struct Measurement
    {
        float azimuth = 0.0f;   // degrees, counter-clockwise from the front
        float elevation = 0.0f; // degrees, up from the horizontal plane
        // Right ear's arrival minus the left ear's, in seconds: positive for a source on the left.
        float itdSeconds = 0.0f;
    };

    double sampleRate = 44100.0;
    int taps = 0;
    std::vector<Measurement> measurements;
    // Per measurement, the left ear's taps then the right ear's.
    std::vector<float> filters;

    int size() const
    {
        return static_cast<int>(measurements.size());
    }

    const float* left(int i) const;
    const float* right(int i) const;

    void add(const Measurement& m, const float* leftTaps, const float* rightTaps);
    void remove(int i);
};
} // namespace flyvane

#pragma once

#include "space/AmbisonicEncoder.h"
#include "space/SpatialOutput.h"

#include <array>
#include <vector>

namespace flyvane
{
// The dry signal laid out on the output, in place over its channels, where the input's channels
// come first: on a track's own layout as it is; on speakers the input's pair in the front pair (a
// mono input in both); in Ambisonics the pair as two sources at +-30 degrees.
class DryLayout
{
public:
    // The output and the input's channels; runs of up to maxFrames frames.
    void prepare(const SpatialOutput& output, int numInputs, int maxFrames);

    void layOut(float* const* channels, int numChannels, int numFrames);

private:
    SpatialOutput::Kind kind = SpatialOutput::Kind::stereo;
    int inputs = 2;
    std::array<float, AmbisonicEncoder::maxChannels> leftGains {}, rightGains {};
    std::vector<float> left, right;
};
} // namespace flyvane

/*
 * prepare records the output's kind and the input's channel count and, for Ambisonics only,
 * encodes the +30 and -30 degree directions into per-channel gains and sizes two copy buffers to
 * maxFrames. layOut then rewrites the channels in place, so prepare must run first.
 */
#include "space/DryLayout.h"

#include <algorithm>

namespace flyvane
{
void DryLayout::prepare(const SpatialOutput& output, int numInputs, int maxFrames)
{
    kind = output.kind;
    // Zero or negative counts are taken as one input.
    inputs = std::max(numInputs, 1);

    if (kind != SpatialOutput::Kind::ambisonic)
        return;

    AmbisonicEncoder::gains(output.order, Direction::fromDegrees(30.0, 0.0), leftGains.data());
    AmbisonicEncoder::gains(output.order, Direction::fromDegrees(-30.0, 0.0), rightGains.data());
    left.assign(static_cast<std::size_t>(std::max(maxFrames, 1)), 0.0f);
    right.assign(left.size(), 0.0f);
}

void DryLayout::layOut(float* const* channels, int numChannels, int numFrames)
{
    // A mono input on speakers is copied into the second channel too, filling the front pair.
    if (kind == SpatialOutput::Kind::speakers && inputs == 1 && numChannels > 1)
        std::copy(channels[0], channels[0] + numFrames, channels[1]);

    if (kind != SpatialOutput::Kind::ambisonic || numChannels <= 0)
        return;

    // Frames beyond the prepared size are left as they were.
    numFrames = std::min(numFrames, static_cast<int>(left.size()));
    // The pair is copied out first because channels 0 and 1 are overwritten by the encoding loop
    // below.
    std::copy(channels[0], channels[0] + numFrames, left.begin());
    // A mono input, or a one-channel output, feeds channel 0 to both sources.
    std::copy(channels[inputs > 1 && numChannels > 1 ? 1 : 0],
              channels[inputs > 1 && numChannels > 1 ? 1 : 0] + numFrames, right.begin());

    for (int c = 0; c < numChannels && c < AmbisonicEncoder::maxChannels; ++c)
    {
        auto* samples = channels[c];
        const auto l = leftGains[static_cast<std::size_t>(c)], r = rightGains[static_cast<std::size_t>(c)];

        for (int k = 0; k < numFrames; ++k)
            samples[k] = l * left[static_cast<std::size_t>(k)] + r * right[static_cast<std::size_t>(k)];
    }
}
} // namespace flyvane

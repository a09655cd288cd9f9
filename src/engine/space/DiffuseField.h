#pragma once

#include "space/SpeakerLayout.h"

#include <array>

namespace flyvane
{
// How the reverb's diffuse field reaches an output's channels: channel c hears the reverb's
// decorrelated output c at gains[c], and a channel whose gain is 0 is left as it is.
//
// Each decorrelated output has the level of one side of the stereo reverb, and every layout gets
// the stereo reverb's total power. Speakers share it equally, the LFE having none. Ambisonics
// get it as an isotropic field: every channel its own uncorrelated signal, W at sqrt 2 and each
// channel of order n at sqrt(2 / (2n + 1)). With SN3D the squares of a degree's harmonics sum to
// 1 in every direction, so a decoder finds the same energy, sum of 2 / (2n + 1), wherever it
// looks; and uncorrelated channels at these levels are what a field arriving alike from all
// directions gives.
struct DiffuseField
{
    static constexpr int maxChannels = 16;

    int numChannels = 0;
    std::array<float, maxChannels> gains {};

    static DiffuseField stereo();
    static DiffuseField forSpeakers(const SpeakerLayout& layout);
    static DiffuseField forAmbisonics(int order);
};
} // namespace flyvane

#include "Flyvane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace flyvane
{
float softClip(float x, float driveDb)
{
    const auto v = x * juce::Decibels::decibelsToGain(driveDb);
    // The sample goes first so that a NaN passes through, as the clipper's contract says.
    const auto c = std::max(std::min(v, 1.0f), -1.0f);
    const auto cd = static_cast<double>(c);
    const auto z = static_cast<float>(1.5 * cd + ((-0.5 * cd) * cd) * cd);
    return z < -1.0f ? -1.0f : (z > 1.0f ? 1.0f : z);
}
} // namespace flyvane

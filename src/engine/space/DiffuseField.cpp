/*
 * Builds the diffuse field's gains for stereo, for a speaker layout and for an Ambisonic order,
 * each starting from all-zero gains, so channels not set stay silent.
 */
#include "space/DiffuseField.h"
#include "space/AmbisonicEncoder.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
DiffuseField DiffuseField::stereo()
{
    DiffuseField field;
    field.numChannels = 2;
    field.gains[0] = field.gains[1] = 1.0f;
    return field;
}

DiffuseField DiffuseField::forSpeakers(const SpeakerLayout& layout)
{
    DiffuseField field;
    field.numChannels = std::min(layout.size(), maxChannels);
    auto speakers = 0;

    // Only speakers whose role has a direction share the power: five such and one without give
    // each sqrt(2/5) ≈ 0.632, summing to stereo's power of 2; with none, no gain is set and
    // nothing divides by zero.
    for (int c = 0; c < field.numChannels; ++c)
        speakers += directionOf(layout.role(c)) ? 1 : 0;

    for (int c = 0; c < field.numChannels; ++c)
        if (directionOf(layout.role(c)))
            field.gains[static_cast<std::size_t>(c)] = static_cast<float>(std::sqrt(2.0 / speakers));

    return field;
}

DiffuseField DiffuseField::forAmbisonics(int order)
{
    DiffuseField field;
    field.numChannels = std::min(AmbisonicEncoder::channelsFor(order), maxChannels);

    for (int c = 0; c < field.numChannels; ++c)
    {
        // n is the channel's order, floor(sqrt c) in ACN: c = 5 gives n = 2 and gain sqrt(2/5).
        const auto n = static_cast<int>(std::sqrt(static_cast<double>(c)));
        field.gains[static_cast<std::size_t>(c)] = static_cast<float>(std::sqrt(2.0 / (2 * n + 1)));
    }

    return field;
}
} // namespace flyvane

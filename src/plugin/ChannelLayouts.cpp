/*
 * Turns a host's channel set into the engine's terms. roleOf looks a channel type up in a fixed
 * table of type and role pairs. speakerLayoutOf runs each channel of the set through roleOf in
 * order and adds the roles to a SpeakerLayout. ambisonicOrderOf accepts only an Ambisonic order
 * the encoder supports.
 */
#include "ChannelLayouts.h"
#include "space/AmbisonicEncoder.h"

namespace flyvane::channelLayouts
{
namespace
{
using T = juce::AudioChannelSet::ChannelType;
using R = SpeakerRole;

struct Pair
{
    T type;
    R role;
};

// One line per channel type the engine has a role for.
constexpr Pair pairs[] = {
    { T::left, R::left },
    { T::right, R::right },
    { T::centre, R::centre },
    { T::LFE, R::lowFrequency },
    { T::leftSurround, R::leftSurround },
    { T::rightSurround, R::rightSurround },
    { T::leftSurroundSide, R::leftSideSurround },
    { T::rightSurroundSide, R::rightSideSurround },
    { T::leftSurroundRear, R::leftRearSurround },
    { T::rightSurroundRear, R::rightRearSurround },
    { T::topFrontLeft, R::leftTopFront },
    { T::topFrontRight, R::rightTopFront },
    { T::topRearLeft, R::leftTopRear },
    { T::topRearRight, R::rightTopRear },
};
} // namespace

std::optional<SpeakerRole> roleOf(juce::AudioChannelSet::ChannelType type)
{
    // Linear scan over the fourteen pairs, where the first match wins; a type missing from the
    // table gives nothing.
    for (const auto& pair : pairs)
        if (pair.type == type)
            return pair.role;

    return std::nullopt;
}

std::optional<SpeakerLayout> speakerLayoutOf(const juce::AudioChannelSet& set)
{
    // An empty set gives nothing rather than an empty layout.
    if (set.size() == 0)
        return std::nullopt;

    SpeakerLayout layout;

    for (int c = 0; c < set.size(); ++c)
    {
        const auto role = roleOf(set.getTypeOfChannel(c));

        // One channel without a role, or one that layout.add refuses, gives nothing for the whole
        // set, never a partial layout; a stereo set adds left, then right.
        if (!role || !layout.add(*role))
            return std::nullopt;
    }

    return layout;
}

std::optional<int> ambisonicOrderOf(const juce::AudioChannelSet& set)
{
    const auto order = set.getAmbisonicOrder();

    // Zero, negative orders and any order above AmbisonicEncoder::maxOrder all give nothing.
    if (order < 1 || order > AmbisonicEncoder::maxOrder)
        return std::nullopt;

    return order;
}
} // namespace flyvane::channelLayouts

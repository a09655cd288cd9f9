/*
 * Builds speaker layouts as ordered lists of roles and gives each role a direction in degrees. The
 * first angle is positive on the left, and the second raises the top speakers by 45. The presets
 * add their roles in buffer order through add, which keeps each role at most once and stops at
 * maxChannels, so channelOf finds a role's single channel. Equality compares only the filled
 * roles.
 */
#include "space/SpeakerLayout.h"

#include <algorithm>
#include <initializer_list>

namespace flyvane
{
namespace
{
SpeakerLayout layoutOf(std::initializer_list<SpeakerRole> roles)
{
    SpeakerLayout layout;

    for (const auto role : roles)
        layout.add(role);

    return layout;
}
} // namespace

std::optional<Direction> directionOf(SpeakerRole role)
{
    switch (role)
    {
    case SpeakerRole::left:
        return Direction::fromDegrees(30.0, 0.0);
    case SpeakerRole::right:
        return Direction::fromDegrees(-30.0, 0.0);
    case SpeakerRole::centre:
        return Direction::fromDegrees(0.0, 0.0);
    case SpeakerRole::lowFrequency:
        // The LFE has no direction, so SpeakerPanner leaves it non-directional and never pans into
        // it.
        return std::nullopt;
    case SpeakerRole::leftSurround:
        return Direction::fromDegrees(110.0, 0.0);
    case SpeakerRole::rightSurround:
        return Direction::fromDegrees(-110.0, 0.0);
    case SpeakerRole::leftSideSurround:
        return Direction::fromDegrees(90.0, 0.0);
    case SpeakerRole::rightSideSurround:
        return Direction::fromDegrees(-90.0, 0.0);
    case SpeakerRole::leftRearSurround:
        return Direction::fromDegrees(135.0, 0.0);
    case SpeakerRole::rightRearSurround:
        return Direction::fromDegrees(-135.0, 0.0);
    case SpeakerRole::leftTopFront:
        return Direction::fromDegrees(45.0, 45.0);
    case SpeakerRole::rightTopFront:
        return Direction::fromDegrees(-45.0, 45.0);
    case SpeakerRole::leftTopRear:
        return Direction::fromDegrees(135.0, 45.0);
    case SpeakerRole::rightTopRear:
        return Direction::fromDegrees(-135.0, 45.0);
    }

    // Reached only for a value that is none of the enumerators.
    return std::nullopt;
}

SpeakerLayout SpeakerLayout::fivePointOne()
{
    using R = SpeakerRole;
    return layoutOf({ R::left, R::right, R::centre, R::lowFrequency, R::leftSurround, R::rightSurround });
}

SpeakerLayout SpeakerLayout::sevenPointOne()
{
    using R = SpeakerRole;
    return layoutOf({ R::left, R::right, R::centre, R::lowFrequency, R::leftSideSurround, R::rightSideSurround,
                      R::leftRearSurround, R::rightRearSurround });
}

SpeakerLayout SpeakerLayout::sevenPointOnePointFour()
{
    using R = SpeakerRole;
    return layoutOf({ R::left, R::right, R::centre, R::lowFrequency, R::leftSideSurround, R::rightSideSurround,
                      R::leftTopFront, R::rightTopFront, R::leftTopRear, R::rightTopRear, R::leftRearSurround,
                      R::rightRearSurround });
}

bool SpeakerLayout::add(SpeakerRole role)
{
    // A full layout or a repeated role leaves the layout unchanged; for example, adding left twice
    // gives a size of 1.
    if (count == maxChannels || channelOf(role) >= 0)
        return false;

    roles[static_cast<std::size_t>(count++)] = role;
    return true;
}

int SpeakerLayout::channelOf(SpeakerRole role) const
{
    // A linear search over the filled roles, which are unique because add refuses repeats.
    for (int c = 0; c < count; ++c)
        if (roles[static_cast<std::size_t>(c)] == role)
            return c;

    return -1;
}

bool SpeakerLayout::operator==(const SpeakerLayout& other) const
{
    // Equal counts make comparing only the first count roles enough; the unused tail of the array
    // is never looked at.
    return count == other.count && std::equal(roles.begin(), roles.begin() + count, other.roles.begin());
}
} // namespace flyvane

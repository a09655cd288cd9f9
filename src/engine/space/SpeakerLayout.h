#pragma once

#include "course/Direction.h"

#include <array>
#include <cstdint>
#include <optional>

namespace flyvane
{
// What a loudspeaker channel is for. The plug-in maps the host's channel types to these one by
// one, never by a channel's place in the buffer.
enum class SpeakerRole : std::uint8_t
{
    left,
    right,
    centre,
    lowFrequency,
    leftSurround,
    rightSurround,
    leftSideSurround,
    rightSideSurround,
    leftRearSurround,
    rightRearSurround,
    leftTopFront,
    rightTopFront,
    leftTopRear,
    rightTopRear
};

// The ITU direction of a role; the LFE has none.
std::optional<Direction> directionOf(SpeakerRole role);

// The channels of a speaker layout by role, in the buffer's order. A value: no memory of its own
// beyond a fixed array, so copies are free to make anywhere.
class SpeakerLayout
{
public:
    static constexpr int maxChannels = 16;

    SpeakerLayout() = default;

    // JUCE's AudioChannelSet orders channels by type, so these follow that order.
    static SpeakerLayout fivePointOne();           // L R C LFE Ls Rs
    static SpeakerLayout sevenPointOne();          // L R C LFE Lss Rss Lrs Rrs
    static SpeakerLayout sevenPointOnePointFour(); // L R C LFE Lss Rss Ltf Rtf Ltr Rtr Lrs Rrs

    // Appends a channel; false, and no change, when the layout is full or has the role already.
    bool add(SpeakerRole role);

    int size() const
    {
        return count;
    }

    SpeakerRole role(int channel) const
    {
        return roles[static_cast<std::size_t>(channel)];
    }

    // The channel that has the role, or -1.
    int channelOf(SpeakerRole role) const;

    bool operator==(const SpeakerLayout& other) const;
    bool operator!=(const SpeakerLayout& other) const
    {
        return !(*this == other);
    }

private:
    std::array<SpeakerRole, maxChannels> roles {};
    int count = 0;
};
} // namespace flyvane

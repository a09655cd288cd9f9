#pragma once

#include "space/SpeakerLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// The engine's view of a host's channel set: speakers by role, or an Ambisonic order. Channels
// are matched by their type, never by their place in the buffer.
namespace flyvane::channelLayouts
{
// The role of a JUCE channel type, if the engine has one for it.
std::optional<SpeakerRole> roleOf(juce::AudioChannelSet::ChannelType type);

// The speaker layout of a set, in the set's channel order; nothing for a set without channels or
// with a channel that has no role (discrete and Ambisonic sets among them).
std::optional<SpeakerLayout> speakerLayoutOf(const juce::AudioChannelSet& set);

// The Ambisonic order of a set, 1 to 3, or nothing for any other set.
std::optional<int> ambisonicOrderOf(const juce::AudioChannelSet& set);
} // namespace flyvane::channelLayouts

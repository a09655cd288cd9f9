/*
 * Maps the main output's JUCE channel set to an OutputFormat by testing it as mono, then stereo,
 * then an Ambisonic order, then a speaker layout. Any set that matches none keeps the default
 * stereo kind and name.
 */
#include "OutputFormat.h"

#include "ChannelLayouts.h"

namespace flyvane
{
OutputFormat OutputFormat::of(const juce::AudioChannelSet& set)
{
    OutputFormat format;

    if (set == juce::AudioChannelSet::mono())
    {
        format.kind = Kind::mono;
        format.name = "Mono";
        return format;
    }

    if (set == juce::AudioChannelSet::stereo())
        return format;

    if (const auto order = channelLayouts::ambisonicOrderOf(set))
    {
        // Indexed by the order, which runs from 1 to 3, so index 0 is never used; for example,
        // ambisonic(2) is named "Ambisonics 2nd order".
        static const char* const ordinals[] = { "", "1st", "2nd", "3rd" };
        format.kind = Kind::ambisonic;
        format.ambisonicOrder = *order;
        format.name = juce::String("Ambisonics ") + ordinals[*order] + " order";
        return format;
    }

    if (const auto speakers = channelLayouts::speakerLayoutOf(set))
    {
        format.kind = Kind::speakers;
        format.speakers = *speakers;
        // Speaker layouts without a short name here take JUCE's own description of the set.
        format.name = set == juce::AudioChannelSet::create7point1point4() ? "7.1.4"
                      : set == juce::AudioChannelSet::create7point1()     ? "7.1"
                      : set == juce::AudioChannelSet::create5point1()     ? "5.1"
                                                                          : set.getDescription();
    }

    return format;
}

bool OutputFormat::operator==(const OutputFormat& other) const
{
    // The name is compared as well, so two sets with equal speakers but different names count as
    // different formats.
    return kind == other.kind && speakers == other.speakers && ambisonicOrder == other.ambisonicOrder &&
           name == other.name;
}
} // namespace flyvane

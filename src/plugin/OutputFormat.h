#pragma once

#include "space/SpeakerLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace flyvane
{
// What the plug-in plays into: the kind of its main output, with its speakers or its Ambisonic
// order, and a name for the user.
struct OutputFormat
{
    enum class Kind
    {
        mono,
        stereo,
        speakers,
        ambisonic
    };

    Kind kind = Kind::stereo;
    SpeakerLayout speakers; // with Kind::speakers
    int ambisonicOrder = 0; // with Kind::ambisonic, 1 to 3
    juce::String name = "Stereo";

    // The format of a main output channel set; anything else is taken as stereo.
    static OutputFormat of(const juce::AudioChannelSet& set);

    bool operator==(const OutputFormat& other) const;
};
} // namespace flyvane

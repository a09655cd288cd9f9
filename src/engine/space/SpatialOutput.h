#pragma once

#include "space/SpeakerLayout.h"

namespace flyvane
{
// What the source is rendered into when it is placed in space.
struct SpatialOutput
{
    enum class Kind
    {
        mono,      // level only: an orbit on a mono track
        stereo,    // an orbit panned between two speakers by its side
        binaural,  // two ears through the head-related filters
        speakers,  // a speaker layout, panned in three dimensions
        ambisonic, // AmbiX to an order
    };

    Kind kind = Kind::stereo;
    SpeakerLayout speakers;
    int order = 1;

    int numChannels() const;
    bool operator==(const SpatialOutput& other) const;
};
} // namespace flyvane

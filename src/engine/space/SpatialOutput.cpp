/*
 * Counts an output's channels from its kind and compares two outputs, looking at the speaker
 * layout or the order only for the kind that uses it.
 */
#include "space/SpatialOutput.h"
#include "space/AmbisonicEncoder.h"

namespace flyvane
{
int SpatialOutput::numChannels() const
{
    switch (kind)
    {
    case Kind::mono:
        return 1;
    case Kind::stereo:
    case Kind::binaural:
        return 2;
    case Kind::speakers:
        return speakers.size();
    case Kind::ambisonic:
        return AmbisonicEncoder::channelsFor(order);
    }

    // Reached only for a value outside the listed kinds.
    return 2;
}

bool SpatialOutput::operator==(const SpatialOutput& other) const
{
    return kind == other.kind && (kind != Kind::speakers || speakers == other.speakers) &&
           (kind != Kind::ambisonic || order == other.order);
}
} // namespace flyvane

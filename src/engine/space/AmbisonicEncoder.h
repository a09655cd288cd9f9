#pragma once

#include "course/Direction.h"

#include <array>

namespace flyvane
{
// Encodes a mono source into Ambisonics as AmbiX has it: real spherical harmonics in ACN order
// (ACN = n^2 + n + m), SN3D normalisation, no Condon-Shortley phase, orders 1 to 3. Each
// harmonic is a polynomial in the unit vector of the direction, so a frame costs a few dozen
// multiplications and no trigonometry.
class AmbisonicEncoder
{
public:
    static constexpr int maxOrder = 3;
    static constexpr int maxChannels = (maxOrder + 1) * (maxOrder + 1);

    // An order outside 1 to 3 is held to the nearest.
    explicit AmbisonicEncoder(int order = 1);

    static int channelsFor(int order);

    int order() const
    {
        return ambisonicOrder;
    }

    int numChannels() const
    {
        return channelsFor(ambisonicOrder);
    }

    // The gains of a direction (of any length) for each channel, as for a source held there:
    // the dry signal's fixed directions are encoded through this.
    static void gains(int order, Direction direction, float* channelGains);

    // Adds the mono source, encoded frame by frame along the directions (of any length), into
    // the order's channels.
    void addEncoded(const float* source, DirectionRun directions, float* const* outputs, int numFrames) const;

    // Adds the source held at one direction into the channels.
    void addEncoded(const float* source, Direction direction, float* const* outputs, int numFrames) const;

private:
    int ambisonicOrder = 1;
};
} // namespace flyvane

#pragma once

namespace flyvane
{
// A direction from the listener's head, in the listener's frame: x forward, y to the left, z up.
// Azimuth counts counter-clockwise from the front seen from above (left +90, right -90),
// elevation up from the horizontal plane, both in degrees. These are the conventions of SOFA and
// AmbiX, and every conversion between angles and vectors goes through here.
struct Direction
{
    float x = 1.0f;
    float y = 0.0f;
    float z = 0.0f;

    static Direction fromDegrees(double azimuth, double elevation);

    double azimuthDegrees() const;
    double elevationDegrees() const;

    // The same direction at unit length. A vector too short or not finite to have a direction
    // is taken as the front, so that bad input still pans somewhere defined.
    Direction normalised() const;

    // The angle between two directions of any length, in degrees.
    double degreesTo(const Direction& other) const;
};

// A run of frames' directions, one array per coordinate, as the batch functions take them.
struct DirectionRun
{
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;

    Direction operator[](int i) const
    {
        return { x[i], y[i], z[i] };
    }
};
} // namespace flyvane

#pragma once

#include "hrtf/HrirTable.h"
#include "space/SphereTriangulation.h"

#include <cstddef>
#include <vector>

namespace flyvane
{
// How a set's filters are made: as measured, or equalised by the set's own diffuse field.
enum class Equalisation
{
    raw,
    diffuseField
};

// The equalisation that takes a set's own diffuse field out: the inverse of the power of both ears
// averaged over every direction (weighted by the solid angle each measurement stands for), smoothed
// in third octaves and limited in boost, so that the ear canal and the measuring loudspeaker, which
// every direction shares, are not heard. The same gain for both ears, so interaural differences
// stay. Built off the audio thread, once per set.
class DiffuseFieldEq
{
public:
    // Boost at most this much where the set is thinnest (less below 20 Hz and above 16 kHz).
    static constexpr double maxBoostDb = 12.0;
    // The equalised set's diffuse-field level, per ear: binaural then sounds as loud as stereo.
    static constexpr double levelDb = -2.25;

    static DiffuseFieldEq of(const HrirTable& table, const SphereTriangulation& triangulation);

    // Filters as short as a set's cannot follow every boost (the lowest octaves' least): given
    // filters made with this equalisation, its gains move halfway towards what they missed, by at
    // most a few dB. `made` may hold every stride-th measurement only, in order.
    void correctFor(const HrirTable& made, int stride);

    // The gain at a frequency, linear.
    double gainAt(double hz) const;
    // The set's diffuse-field power average, third-octave smoothed, in dB.
    double averageDbAt(double hz) const;

    // Each measurement's share of the sphere: its triangles' solid angles, a third each, summing to one.
    static std::vector<double> solidAngleWeights(const HrirTable& table, const SphereTriangulation& triangulation);

private:
    static constexpr double maxCorrectionDb = 3.0;

    std::vector<double> smoothedAverageDb(const HrirTable& table, int stride) const;
    double frequencyOf(std::size_t point) const;
    double interpolated(const std::vector<double>& values, double hz) const;

    double lowestHz = 10.0;
    std::vector<double> weights;
    std::vector<double> gainDb, averageDb; // at 24 points per octave from lowestHz
};
} // namespace flyvane

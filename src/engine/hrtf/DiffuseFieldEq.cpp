#include "hrtf/DiffuseFieldEq.h"

#include "hrtf/HrirDesign.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flyvane
{
namespace
{
constexpr double pointsPerOctave = 24.0;
constexpr double gapFactor = 4.0;

double dB(double power)
{
    return 10.0 * std::log10(std::max(power, 1.0e-30));
}

// The power at a frequency, linear between the bins.
double powerAt(const std::vector<double>& power, double hz, double binHz)
{
    const auto position = std::clamp(hz / binHz, 0.0, static_cast<double>(power.size() - 1));
    const auto i = std::min(static_cast<std::size_t>(position), power.size() - 2);
    const auto t = position - static_cast<double>(i);
    return power[i] + (power[i + 1] - power[i]) * t;
}

// The mean power over the third octave around a frequency, sampled evenly in log frequency.
double thirdOctaveAt(const std::vector<double>& power, double hz, double binHz)
{
    constexpr int samples = 16;
    auto sum = 0.0;

    for (int s = 0; s < samples; ++s)
    {
        const auto octaves = (s + 0.5) / samples / 3.0 - 1.0 / 6.0;
        sum += powerAt(power, hz * std::exp2(octaves), binHz);
    }

    return sum / samples;
}

// The boost allowed at a frequency: full between 20 Hz and 16 kHz, none by 5 Hz and 32 kHz. Filters
// of 3 ms cannot follow a limit that falls away sooner below: the bass of the lowest bands would go.
double boostLimitDb(double hz)
{
    const auto below = std::log2(20.0 / hz) / 2.0, above = std::log2(hz / 16000.0);
    return DiffuseFieldEq::maxBoostDb * std::clamp(1.0 - std::max({ below, above, 0.0 }), 0.0, 1.0);
}

// Up to a knee below the limit a boost passes; above it, it bends smoothly towards the limit.
double limitedBoost(double db, double limit)
{
    const auto knee = std::max(std::min(3.0, limit), 0.01);
    const auto bend = limit - knee;
    return db <= bend ? db : bend + knee * (1.0 - std::exp(-(db - bend) / knee));
}

// The angle between two directions, in radians.
double arc(const Direction& a, const Direction& b)
{
    const auto dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    return std::acos(std::clamp(dot, -1.0, 1.0));
}

double solidAngle(const Direction& a, const Direction& b, const Direction& c)
{
    const std::array<double, 3> p { a.x, a.y, a.z }, q { b.x, b.y, b.z }, r { c.x, c.y, c.z };
    const auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v)
    { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const std::array<double, 3> cross { q[1] * r[2] - q[2] * r[1], q[2] * r[0] - q[0] * r[2],
                                        q[0] * r[1] - q[1] * r[0] };
    // Van Oosterom and Strackee's formula.
    return 2.0 * std::atan2(std::abs(dot(p, cross)), 1.0 + dot(p, q) + dot(q, r) + dot(r, p));
}
} // namespace

std::vector<double> DiffuseFieldEq::solidAngleWeights(const HrirTable& table, const SphereTriangulation& triangulation)
{
    std::vector<Direction> directions;

    for (const auto& m : table.measurements)
        directions.push_back(Direction::fromDegrees(m.azimuth, m.elevation));

    std::vector<double> angles, edges;

    for (const auto& t : triangulation.triangles())
    {
        const auto& a = directions[static_cast<std::size_t>(t.corner[0])];
        const auto& b = directions[static_cast<std::size_t>(t.corner[1])];
        const auto& c = directions[static_cast<std::size_t>(t.corner[2])];
        angles.push_back(solidAngle(a, b, c));
        edges.push_back(std::max({ arc(a, b), arc(b, c), arc(c, a) }));
    }

    // A gap where nothing was measured (below -40 degrees for KEMAR) is spanned by long triangles;
    // the measurements at its edge do not stand for all of it, so it counts for nothing.
    auto sorted = edges;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const auto gap = gapFactor * sorted[sorted.size() / 2];

    std::vector<double> weights(directions.size(), 0.0);
    auto total = 0.0;

    for (std::size_t i = 0; i < angles.size(); ++i)
    {
        const auto& t = triangulation.triangles()[i];
        const auto share = edges[i] > gap ? 0.0 : angles[i] / 3.0;

        for (const auto corner : t.corner)
            weights[static_cast<std::size_t>(corner)] += share;

        total += 3.0 * share;
    }

    for (auto& w : weights)
        w /= total;

    return weights;
}

std::vector<double> DiffuseFieldEq::smoothedAverageDb(const HrirTable& table, int stride) const
{
    auto weightsUsed = 0.0;

    for (int i = 0; i < table.size(); ++i)
        weightsUsed += weights[static_cast<std::size_t>(i * stride)];

    auto n = 4096;

    while (n < 4 * table.taps)
        n *= 2;

    std::vector<double> average(static_cast<std::size_t>(n / 2 + 1), 0.0);

    for (int i = 0; i < table.size(); ++i)
        for (const auto* ear : { table.left(i), table.right(i) })
        {
            const auto power = HrirDesign::powerSpectrum(ear, table.taps, n);

            for (std::size_t k = 0; k < average.size(); ++k)
                average[k] += 0.5 * weights[static_cast<std::size_t>(i * stride)] / weightsUsed * power[k];
        }

    const auto binHz = table.sampleRate / n;
    const auto nyquist = table.sampleRate / 2.0;
    std::vector<double> smoothed;

    for (auto k = 0;; ++k)
    {
        const auto hz = frequencyOf(static_cast<std::size_t>(k));

        if (hz > nyquist * std::exp2(1.0 / pointsPerOctave))
            break;

        smoothed.push_back(dB(thirdOctaveAt(average, std::min(hz, nyquist), binHz)));
    }

    return smoothed;
}

double DiffuseFieldEq::frequencyOf(std::size_t point) const
{
    return lowestHz * std::exp2(static_cast<double>(point) / pointsPerOctave);
}

DiffuseFieldEq DiffuseFieldEq::of(const HrirTable& table, const SphereTriangulation& triangulation)
{
    DiffuseFieldEq eq;
    eq.weights = solidAngleWeights(table, triangulation);
    eq.averageDb = eq.smoothedAverageDb(table, 1);

    // The set's level in the band that matters most, which the shape is taken against.
    auto reference = 0.0;
    auto count = 0;

    for (std::size_t k = 0; k < eq.averageDb.size(); ++k)
        if (const auto hz = eq.frequencyOf(k); hz >= 125.0 && hz <= 8000.0)
        {
            reference += eq.averageDb[k];
            ++count;
        }

    reference /= std::max(count, 1);

    for (std::size_t k = 0; k < eq.averageDb.size(); ++k)
        eq.gainDb.push_back(limitedBoost(reference - eq.averageDb[k], boostLimitDb(eq.frequencyOf(k))) - reference +
                            levelDb);

    return eq;
}

void DiffuseFieldEq::correctFor(const HrirTable& made, int stride)
{
    const auto realised = smoothedAverageDb(made, stride);

    for (std::size_t k = 0; k < std::min(realised.size(), gainDb.size()); ++k)
        gainDb[k] += std::clamp(0.5 * (averageDb[k] + gainDb[k] - realised[k]), -maxCorrectionDb, maxCorrectionDb);
}

double DiffuseFieldEq::interpolated(const std::vector<double>& values, double hz) const
{
    const auto position = std::clamp(std::log2(std::max(hz, lowestHz) / lowestHz) * pointsPerOctave, 0.0,
                                     static_cast<double>(values.size() - 1));
    const auto i = std::min(static_cast<std::size_t>(position), values.size() - 2);
    const auto t = position - static_cast<double>(i);
    return values[i] + (values[i + 1] - values[i]) * t;
}

double DiffuseFieldEq::gainAt(double hz) const
{
    return std::pow(10.0, interpolated(gainDb, hz) / 20.0);
}

double DiffuseFieldEq::averageDbAt(double hz) const
{
    return interpolated(averageDb, hz);
}
} // namespace flyvane

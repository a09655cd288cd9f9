#pragma once

// A sampling decoder for the tests: it listens to an Ambisonic signal from a dense, even set of
// directions and finds where the energy comes from. Its spherical harmonics are worked out the
// textbook way, from angles, associated Legendre functions by their recurrence and the SN3D
// factor from factorials, apart from the encoder's polynomials in the unit vector.

#include "course/Direction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace flyvane::test
{
constexpr double pi = 3.14159265358979323846;

// The associated Legendre function P(n, m) at t, without the Condon-Shortley phase.
inline double associatedLegendre(int n, int m, double t)
{
    const auto s = std::sqrt(std::max(0.0, 1.0 - t * t));
    auto pmm = 1.0;

    for (int i = 1; i <= m; ++i)
        pmm *= (2.0 * i - 1.0) * s;

    if (n == m)
        return pmm;

    auto next = t * (2.0 * m + 1.0) * pmm;

    for (int l = m + 2; l <= n; ++l)
    {
        const auto after = ((2.0 * l - 1.0) * t * next - (l + m - 1.0) * pmm) / (l - m);
        pmm = next;
        next = after;
    }

    return next;
}

inline double factorial(int n)
{
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

// N(n, m) = sqrt((2 - delta(m, 0)) (n - |m|)! / (n + |m|)!).
inline double sn3d(int n, int m)
{
    const auto a = std::abs(m);
    return std::sqrt((m == 0 ? 1.0 : 2.0) * factorial(n - a) / factorial(n + a));
}

// The real spherical harmonic of an ACN channel at an azimuth and elevation in radians.
inline double harmonic(int acn, double azimuth, double elevation)
{
    const auto n = static_cast<int>(std::floor(std::sqrt(static_cast<double>(acn)) + 1.0e-9));
    const auto m = acn - n * n - n;
    const auto around = m >= 0 ? std::cos(m * azimuth) : std::sin(-m * azimuth);
    return sn3d(n, m) * associatedLegendre(n, std::abs(m), std::sin(elevation)) * around;
}

inline int channelsOfOrder(int order)
{
    return (order + 1) * (order + 1);
}

// Signals by channel, each a vector of samples.
using Signals = std::vector<std::vector<float>>;

class SamplingDecoder
{
public:
    // Directions spread evenly on the sphere by the golden angle (a Fibonacci lattice).
    explicit SamplingDecoder(int ambisonicOrder, int numDirections = 2500)
        : order(ambisonicOrder), channels(channelsOfOrder(ambisonicOrder))
    {
        const auto goldenAngle = pi * (3.0 - std::sqrt(5.0));

        for (int k = 0; k < numDirections; ++k)
        {
            const auto z = 1.0 - (2.0 * k + 1.0) / numDirections;
            const auto elevation = std::asin(z);
            const auto azimuth = std::remainder(goldenAngle * k, 2.0 * pi);
            directions.push_back(Direction::fromDegrees(azimuth * 180.0 / pi, elevation * 180.0 / pi));

            std::array<double, 16> g {};

            for (int a = 0; a < channels; ++a)
                g[static_cast<std::size_t>(a)] = harmonic(a, azimuth, elevation);

            gains.push_back(g);
        }
    }

    int size() const
    {
        return static_cast<int>(directions.size());
    }

    const Direction& direction(int k) const
    {
        return directions[static_cast<std::size_t>(k)];
    }

    // The energy heard from each direction over frames [from, to): the signals' covariance seen
    // through each direction's gains.
    std::vector<double> energies(const Signals& signals, int from, int to) const
    {
        std::array<std::array<double, 16>, 16> covariance {};

        for (int a = 0; a < channels; ++a)
            for (int b = a; b < channels; ++b)
            {
                auto sum = 0.0;
                const auto& x = signals[static_cast<std::size_t>(a)];
                const auto& y = signals[static_cast<std::size_t>(b)];

                for (int i = from; i < to; ++i)
                    sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];

                covariance[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = sum;
                covariance[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = sum;
            }

        std::vector<double> result;

        for (const auto& g : gains)
        {
            auto e = 0.0;

            for (std::size_t a = 0; a < static_cast<std::size_t>(channels); ++a)
                for (std::size_t b = 0; b < static_cast<std::size_t>(channels); ++b)
                    e += g[a] * covariance[a][b] * g[b];

            result.push_back(e);
        }

        return result;
    }

    // The direction of greatest energy over frames [from, to).
    Direction loudest(const Signals& signals, int from, int to) const
    {
        const auto e = energies(signals, from, to);
        std::size_t best = 0;

        for (std::size_t k = 1; k < e.size(); ++k)
            if (e[k] > e[best])
                best = k;

        return directions[best];
    }

    int ambisonicOrder() const
    {
        return order;
    }

private:
    int order;
    int channels;
    std::vector<Direction> directions;
    std::vector<std::array<double, 16>> gains;
};
} // namespace flyvane::test

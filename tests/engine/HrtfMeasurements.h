#pragma once

// MIT's KEMAR set read straight from Debian's SOFA file with libmysofa, as the reference the
// HRTF units are held to; and the measures the tests take of responses and signals.

#include <mysofa.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace flyvane::test
{
class KemarFile
{
public:
    KemarFile()
    {
        auto error = 0;
        hrtf.reset(mysofa_load(FLYVANE_KEMAR_SOFA, &error));

        if (hrtf == nullptr)
            std::abort();
    }

    double sampleRate() const
    {
        return hrtf->DataSamplingRate.values[0];
    }

    int length() const
    {
        return static_cast<int>(hrtf->N);
    }

    // The measurement at an azimuth and elevation in degrees, or -1.
    int find(double azimuth, double elevation) const
    {
        for (unsigned m = 0; m < hrtf->M; ++m)
        {
            const auto* p = hrtf->SourcePosition.values + 3 * m;
            const auto az = std::remainder(p[0] - azimuth, 360.0);

            if (std::abs(az) < 0.01 && std::abs(p[1] - elevation) < 0.01)
                return static_cast<int>(m);
        }

        return -1;
    }

    std::vector<float> ear(int measurement, int ear) const
    {
        const auto* ir = hrtf->DataIR.values + (static_cast<size_t>(measurement) * 2 + ear) * hrtf->N;
        return { ir, ir + hrtf->N };
    }

    // The binary's bytes, for the readers that take bytes.
    static std::vector<char> bytes()
    {
        std::ifstream in(FLYVANE_KEMAR_SOFA, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

private:
    struct Free
    {
        void operator()(MYSOFA_HRTF* h) const
        {
            mysofa_free(h);
        }
    };

    std::unique_ptr<MYSOFA_HRTF, Free> hrtf;
};

// Third-octave band centres from 500 Hz to 8 kHz.
inline std::vector<double> thirdOctaves()
{
    std::vector<double> centres;

    for (int n = -3; n <= 9; ++n)
        centres.push_back(1000.0 * std::pow(2.0, n / 3.0));

    return centres;
}

// The energy of a response in the band around `centre`, from its spectrum sampled every 5 Hz.
inline double bandEnergy(const std::vector<float>& ir, double sampleRate, double centre)
{
    auto energy = 0.0;

    for (auto f = centre * std::pow(2.0, -1.0 / 6.0); f < centre * std::pow(2.0, 1.0 / 6.0); f += 5.0)
    {
        std::complex<double> sum;
        const auto step = std::polar(1.0, -2.0 * M_PI * f / sampleRate);
        std::complex<double> turn(1.0, 0.0);

        for (const auto s : ir)
        {
            sum += static_cast<double>(s) * turn;
            turn *= step;
        }

        energy += std::norm(sum);
    }

    return energy;
}

inline std::vector<double> bandIld(const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    std::vector<double> ild;

    for (const auto centre : thirdOctaves())
        ild.push_back(10.0 * std::log10(bandEnergy(left, rate, centre) / bandEnergy(right, rate, centre)));

    return ild;
}

// How much later b is than a, in seconds: the peak of their cross-correlation within 2 ms,
// refined by a parabola.
inline double correlationLag(const std::vector<float>& a, const std::vector<float>& b, double rate)
{
    const auto maxLag = static_cast<int>(0.002 * rate);
    const auto n = static_cast<int>(std::min(a.size(), b.size()));
    std::vector<double> c(static_cast<size_t>(2 * maxLag + 1));

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        auto sum = 0.0;

        for (int t = std::max(0, -lag); t < n && t + lag < n; ++t)
            sum += static_cast<double>(a[static_cast<size_t>(t)]) * b[static_cast<size_t>(t + lag)];

        c[static_cast<size_t>(lag + maxLag)] = sum;
    }

    auto best = 1;

    for (size_t i = 1; i + 1 < c.size(); ++i)
        if (c[i] > c[static_cast<size_t>(best)])
            best = static_cast<int>(i);

    const auto before = c[static_cast<size_t>(best - 1)], peak = c[static_cast<size_t>(best)],
               after = c[static_cast<size_t>(best + 1)];
    const auto curvature = before - 2.0 * peak + after;
    const auto offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return (best - maxLag + offset) / rate;
}

// A signal delayed by a fraction of samples, through a Blackman-windowed sinc of 64 taps.
inline std::vector<float> delayed(const std::vector<float>& x, double delaySamples)
{
    constexpr int half = 32;
    std::vector<float> y(x.size(), 0.0f);

    for (size_t n = 0; n < y.size(); ++n)
    {
        const auto centre = static_cast<double>(n) - delaySamples;
        const auto first = static_cast<long>(std::floor(centre)) - half + 1;
        auto sum = 0.0;

        for (auto k = first; k < first + 2 * half; ++k)
        {
            if (k < 0 || k >= static_cast<long>(x.size()))
                continue;

            const auto t = static_cast<double>(k) - centre;
            const auto sinc = std::abs(t) < 1.0e-12 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const auto w = 0.42 + 0.5 * std::cos(M_PI * t / half) + 0.08 * std::cos(2.0 * M_PI * t / half);
            sum += x[static_cast<size_t>(k)] * sinc * w;
        }

        y[n] = static_cast<float>(sum);
    }

    return y;
}
} // namespace flyvane::test

#include "hrtf/HrirDesign.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

namespace flyvane
{
namespace
{
using Complex = std::complex<double>;

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex plannerMutex;

std::mutex& plannerLock()
{
    return plannerMutex;
}

int nextPowerOfTwo(int n)
{
    auto p = 1;

    while (p < n)
        p *= 2;

    return p;
}

fftw_complex* asFftw(std::vector<Complex>& v)
{
    return reinterpret_cast<fftw_complex*>(v.data());
}

// Real signal of n samples to its n / 2 + 1 bins.
std::vector<Complex> forward(std::vector<double> signal)
{
    const auto n = static_cast<int>(signal.size());
    std::vector<Complex> spectrum(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock(plannerLock());
        plan = fftw_plan_dft_r2c_1d(n, signal.data(), asFftw(spectrum), FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    const std::lock_guard<std::mutex> lock(plannerLock());
    fftw_destroy_plan(plan);
    return spectrum;
}

// n / 2 + 1 bins back to n samples, scaled so that forward then inverse is the identity.
std::vector<double> inverse(std::vector<Complex> spectrum, int n)
{
    std::vector<double> signal(static_cast<size_t>(n));
    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock(plannerLock());
        plan = fftw_plan_dft_c2r_1d(n, asFftw(spectrum), signal.data(), FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    {
        const std::lock_guard<std::mutex> lock(plannerLock());
        fftw_destroy_plan(plan);
    }

    for (auto& s : signal)
        s /= n;

    return signal;
}

std::vector<double> padded(const float* samples, int length, int n)
{
    std::vector<double> signal(static_cast<size_t>(n), 0.0);
    std::copy(samples, samples + std::min(length, n), signal.begin());
    return signal;
}

// The magnitude response on the output rate's grid: interpolated in the measured band, then a
// half-cosine fade to the floor over the next tenth of the band.
std::vector<double> logMagnitudeAt(const std::vector<double>& magnitude, int inSize, double inRate, int outSize,
                                   double outRate)
{
    const auto peak = *std::max_element(magnitude.begin(), magnitude.end());
    const auto floor = std::max(peak, 1.0e-30) * 1.0e-5;
    const auto nyquist = inRate / 2.0;
    std::vector<double> logMagnitude(static_cast<size_t>(outSize / 2 + 1));

    for (size_t k = 0; k < logMagnitude.size(); ++k)
    {
        const auto f = static_cast<double>(k) * outRate / outSize;
        double m;

        if (f <= nyquist)
        {
            const auto position = f / inRate * inSize;
            const auto i = std::min(static_cast<size_t>(position), magnitude.size() - 2);
            const auto t = position - static_cast<double>(i);
            m = magnitude[i] + (magnitude[i + 1] - magnitude[i]) * t;
        }
        else
        {
            const auto t = std::min(1.0, (f - nyquist) / (0.1 * nyquist));
            m = magnitude.back() * (0.5 + 0.5 * std::cos(M_PI * t));
        }

        logMagnitude[k] = std::log(std::max(m, floor));
    }

    return logMagnitude;
}
} // namespace

int HrirDesign::tapsAt(double sampleRate)
{
    const auto taps = static_cast<int>(std::ceil(tapsAt44k * sampleRate / 44100.0 - 1.0e-6));
    return std::max(8, (taps + 7) / 8 * 8);
}

std::vector<float> HrirDesign::minimumPhase(const float* ir, int length, double inRate, double outRate, int taps)
{
    const auto inSize = nextPowerOfTwo(std::max(2048, 8 * length));
    const auto spectrum = forward(padded(ir, length, inSize));
    std::vector<double> magnitude(spectrum.size());
    std::transform(spectrum.begin(), spectrum.end(), magnitude.begin(), [](Complex c) { return std::abs(c); });

    // The real cepstrum folded onto positive quefrencies is the log spectrum of the
    // minimum-phase response; a long transform keeps its aliasing negligible.
    const auto outSize = nextPowerOfTwo(std::max(2048, 16 * taps));
    const auto logMagnitude = logMagnitudeAt(magnitude, inSize, inRate, outSize, outRate);
    std::vector<Complex> logSpectrum(logMagnitude.begin(), logMagnitude.end());
    auto cepstrum = inverse(logSpectrum, outSize);

    for (auto n = 1; n < outSize / 2; ++n)
        cepstrum[static_cast<size_t>(n)] *= 2.0;

    std::fill(cepstrum.begin() + outSize / 2 + 1, cepstrum.end(), 0.0);

    auto minimum = forward(cepstrum);

    for (auto& c : minimum)
        c = std::exp(c);

    const auto response = inverse(minimum, outSize);

    // A short half-cosine fade at the end, so that cutting the tail does not ring.
    std::vector<float> out(static_cast<size_t>(taps));
    const auto fade = std::max(1, taps / 8);

    for (auto n = 0; n < taps; ++n)
    {
        const auto intoFade = n - (taps - fade);
        const auto gain = intoFade < 0 ? 1.0 : 0.5 + 0.5 * std::cos(M_PI * (intoFade + 1) / (fade + 1));
        out[static_cast<size_t>(n)] = static_cast<float>(response[static_cast<size_t>(n)] * gain);
    }

    return out;
}

double HrirDesign::lagSeconds(const float* a, const float* b, int length, double sampleRate)
{
    constexpr int upsampling = 8;
    const auto n = nextPowerOfTwo(2 * length);
    const auto spectrumA = forward(padded(a, length, n));
    const auto spectrumB = forward(padded(b, length, n));

    // The cross spectrum, zero-padded: its inverse is the correlation at an eighth of a sample.
    const auto m = n * upsampling;
    std::vector<Complex> cross(static_cast<size_t>(m / 2 + 1), Complex());

    for (size_t k = 0; k < spectrumA.size(); ++k)
        cross[k] = std::conj(spectrumA[k]) * spectrumB[k];

    const auto correlation = inverse(cross, m);

    // Heads are smaller than 2 ms across.
    const auto maxLag = std::min(m / 2 - 1, static_cast<int>(0.002 * sampleRate * upsampling));
    const auto at = [&](int lag) { return correlation[static_cast<size_t>((lag + m) % m)]; };
    auto best = 0;

    for (auto lag = -maxLag; lag <= maxLag; ++lag)
        if (at(lag) > at(best))
            best = lag;

    const auto before = at(best - 1), peak = at(best), after = at(best + 1);
    const auto curvature = before - 2.0 * peak + after;
    const auto offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return (best + std::clamp(offset, -0.5, 0.5)) / (upsampling * sampleRate);
}
} // namespace flyvane

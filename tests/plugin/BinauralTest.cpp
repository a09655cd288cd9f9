// Binaural passes through the processor, against the measured set read by libmysofa: where the
// interaural time difference puts the source along a line and an orbit, and the rear's spectrum.

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using flyvane::test::PlainValues;
using Ears = std::array<std::vector<float>, 2>;

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int rowBar = 18;
const int passFrames = static_cast<int>(2.0 * rate);

// Noise through a binaural pass: no Doppler, no reverb, wet only, one-bar passes at 120 BPM.
Ears render(float angle, float path, int frames, float height = 0.0f)
{
    juce::ScopedJuceInitialiser_GUI juce;
    flyvane::test::TestPlayHead playHead;
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    flyvane::test::setParameters(processor, { { spaceID, 1.0f },
                                              { pathID, path },
                                              { angleID, angle },
                                              { heightID, height },
                                              { pitchID, 0.0f },
                                              { verbID, 0.0f },
                                              { mixID, 100.0f },
                                              { volID, 100.0f },
                                              { speedSyncID, 1.0f },
                                              { speedBpmID, static_cast<float>(rowBar) } });
    processor.prepareToPlay(rate, 512);
    juce::Random random(3);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 512);
    Ears ears;

    for (int first = 0; first < frames; first += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }

        playHead.ppqPosition = first / rate * 2.0;
        processor.processBlock(buffer, midi);

        for (int e = 0; e < 2; ++e)
            ears[static_cast<size_t>(e)].insert(ears[static_cast<size_t>(e)].end(), buffer.getReadPointer(e),
                                                buffer.getReadPointer(e) + 512);
    }

    return ears;
}

// The right ear's delay behind the left over [from, from + length), in microseconds, from the peak
// of their cross-correlation with a parabola through it: positive for a source on the left.
double itdMicroseconds(const Ears& ears, int from, int length)
{
    const int most = 60;
    std::vector<double> c(2 * most + 1);

    for (int lag = -most; lag <= most; ++lag)
    {
        auto sum = 0.0;

        for (int i = from + most; i < from + length - most; ++i)
            sum += static_cast<double>(ears[0][static_cast<size_t>(i)]) * ears[1][static_cast<size_t>(i + lag)];

        c[static_cast<size_t>(lag + most)] = sum;
    }

    const auto peak = static_cast<int>(std::max_element(c.begin(), c.end()) - c.begin());
    auto offset = 0.0;

    if (peak > 0 && peak < 2 * most)
    {
        const auto a = c[static_cast<size_t>(peak - 1)], b = c[static_cast<size_t>(peak)],
                   d = c[static_cast<size_t>(peak + 1)];
        offset = 0.5 * (a - d) / (a - 2.0 * b + d);
    }

    return (peak - most + offset) / rate * 1.0e6;
}

const double centres[] = { 1000.0, 1250.0, 1600.0, 2000.0, 2500.0, 3150.0, 4000.0, 5000.0, 6300.0, 8000.0, 10000.0 };

// Power in third-octave bands of a stretch of a signal, in dB, by a plain DFT over the band's bins.
std::vector<double> bands(const std::vector<float>& signal, int from, int length)
{
    std::vector<double> result;

    for (const auto centre : centres)
    {
        const auto low = centre / std::pow(2.0, 1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
        auto power = 0.0;
        auto bins = 0;

        for (auto k = static_cast<int>(std::ceil(low * length / rate)); k <= static_cast<int>(high * length / rate);
             ++k)
        {
            std::complex<double> sum;

            for (int i = 0; i < length; ++i)
                sum += static_cast<double>(signal[static_cast<size_t>(from + i)]) *
                       std::polar(1.0, -2.0 * pi * k * i / length);

            power += std::norm(sum);
            ++bins;
        }

        result.push_back(10.0 * std::log10(power / std::max(bins, 1) + 1.0e-30));
    }

    return result;
}

// The measured set, as libmysofa reads it at the session's rate.
struct Measured
{
    Measured()
    {
        int err = 0;
        sofa = mysofa_open(FLYVANE_KEMAR_SOFA, static_cast<float>(rate), &length, &err);
    }

    ~Measured()
    {
        if (sofa != nullptr)
            mysofa_close(sofa);
    }

    // The left ear's magnitude in third-octave bands, in dB, for a direction in degrees.
    std::vector<double> leftBands(double azimuth, double elevation) const
    {
        std::vector<float> left(static_cast<size_t>(length)), right(static_cast<size_t>(length));
        float delayLeft = 0.0f, delayRight = 0.0f;
        const auto a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
        mysofa_getfilter_float(sofa, static_cast<float>(std::cos(e) * std::cos(a)),
                               static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e)),
                               left.data(), right.data(), &delayLeft, &delayRight);
        return bands(left, 0, length);
    }

    MYSOFA_EASY* sofa = nullptr;
    int length = 0;
};

// How far two band shapes differ once their mean level is taken out, in dB rms.
double shapeDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    auto mean = 0.0;

    for (size_t k = 0; k < a.size(); ++k)
        mean += (a[k] - b[k]) / static_cast<double>(a.size());

    auto sum = 0.0;

    for (size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k] - mean) * (a[k] - b[k] - mean);

    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(BinauralLine, AtAngleZeroTheSourceIsLeftThenInFrontThenRight)
{
    const auto ears = render(0.0f, 0.0f, 2 * passFrames);
    const auto window = 4096;
    const auto start = itdMicroseconds(ears, passFrames + passFrames / 50, window);
    const auto middle = itdMicroseconds(ears, passFrames + passFrames / 2 - window / 2, window);
    const auto end = itdMicroseconds(ears, 2 * passFrames - passFrames / 50 - window, window);

    // At the ends the source is 63 degrees to the side: about half a millisecond apart.
    EXPECT_GT(start, 350.0);
    EXPECT_LT(std::abs(middle), 20.0);
    EXPECT_LT(end, -350.0);
}

TEST(BinauralLine, AtAngle180ItPassesBehindWithTheRearsSpectrum)
{
    const Measured measured;
    ASSERT_NE(measured.sofa, nullptr);
    const auto ears = render(180.0f, 0.0f, 2 * passFrames);
    const auto window = 4096;
    const auto middle = passFrames + passFrames / 2 - window / 2;

    EXPECT_LT(std::abs(itdMicroseconds(ears, middle, window)), 20.0);

    // The noise is white: the ear's band shape is the filter's.
    const auto heard = bands(ears[0], middle, window);
    const auto behind = shapeDistance(heard, measured.leftBands(180.0, 0.0));
    const auto inFront = shapeDistance(heard, measured.leftBands(0.0, 0.0));
    EXPECT_LT(behind, 2.0);
    EXPECT_LT(behind, 0.5 * inFront);
}

TEST(BinauralOrbit, TheItdGoesThroughOneCyclePerPassWithNoStepAtTheBoundary)
{
    const auto ears = render(0.0f, 1.0f, 3 * passFrames, 10.0f);
    const auto window = 2048, perPass = 24;
    std::vector<double> itds;

    for (int k = 0; k < 2 * perPass; ++k)
        itds.push_back(itdMicroseconds(
            ears, passFrames + k * passFrames / perPass - window / 2 + (k == 0 ? window / 2 : 0), window));

    auto signChanges = 0;
    std::vector<double> steps;

    for (size_t k = 1; k < itds.size(); ++k)
    {
        signChanges += (itds[k] > 0.0) != (itds[k - 1] > 0.0) ? 1 : 0;
        steps.push_back(std::abs(itds[k] - itds[k - 1]));
    }

    // Two passes: left, right, left, right; across the boundary the ITD moves as it does anywhere.
    const auto boundary = steps[static_cast<size_t>(perPass - 1)];
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
    EXPECT_EQ(signChanges, 4);
    EXPECT_LT(boundary, 1.5 * steps[steps.size() / 2]);
}
} // namespace

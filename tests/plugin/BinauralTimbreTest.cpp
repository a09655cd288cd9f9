// Binaural output's timbre against stereo's: pink noise along a course, in third octaves and in
// loudness, through the built-in set and through a user's set, each equalised by its own diffuse
// field.

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Channels = std::array<std::vector<float>, 2>;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int rowBar = 18; // one-bar passes at 120 BPM: two seconds each
const int passFrames = static_cast<int>(2.0 * rate);

// Pink noise (Paul Kellet's filter on white noise), the same in both inputs.
class PinkNoise
{
public:
    float next()
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        const auto pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        return 0.05f * pink;
    }

private:
    juce::Random random { 7 };
    std::array<float, 7> b {};
};

// The set binaural output plays through: the built-in one, or a user's SOFA file.
struct Case
{
    std::string name;
    juce::String sofaFile;
};

// Pink noise along a course in a space (0 Stereo, 1 Binaural): no Doppler, no reverb, wet only.
Channels render(float space, float path, const juce::String& sofaFile, int passes,
                flyvane::Equalisation eq = flyvane::Equalisation::diffuseField)
{
    juce::ScopedJuceInitialiser_GUI juce;
    flyvane::test::TestPlayHead playHead;
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    flyvane::test::setParameters(processor, { { spaceID, space },
                                              { pathID, path },
                                              { angleID, 0.0f },
                                              { heightID, 0.0f },
                                              { pitchID, 0.0f },
                                              { verbID, 0.0f },
                                              { mixID, 100.0f },
                                              { volID, 100.0f },
                                              { speedSyncID, 1.0f },
                                              { speedBpmID, static_cast<float>(rowBar) } });

    if (sofaFile.isNotEmpty())
        processor.loadHrtfFile(sofaFile);

    processor.setHrtfEqualisation(eq);
    processor.prepareToPlay(rate, block);
    EXPECT_TRUE(processor.waitForHrtfSet(std::chrono::seconds(60)));

    if (sofaFile.isNotEmpty())
    {
        EXPECT_TRUE(processor.getHrtfStatus().startsWith("Playing through")) << processor.getHrtfStatus();
    }

    PinkNoise noise;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, block);
    Channels out;

    for (int first = 0; first < passes * passFrames; first += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto x = noise.next();
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }

        playHead.ppqPosition = first / rate * 2.0;
        processor.processBlock(buffer, midi);

        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), buffer.getReadPointer(static_cast<int>(c)),
                          buffer.getReadPointer(static_cast<int>(c)) + block);
    }

    return out;
}

const double centres[] = { 125.0,  160.0,  200.0,  250.0,  315.0,  400.0,  500.0,  630.0,  800.0,   1000.0, 1250.0,
                           1600.0, 2000.0, 2500.0, 3150.0, 4000.0, 5000.0, 6300.0, 8000.0, 10000.0, 12500.0 };

// Power of both channels together in third-octave bands over [from, from + length), in dB: Hann
// windowed spectra, half overlapping, averaged.
std::vector<double> thirdOctaves(const Channels& channels, int from, int length)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> hann(size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<float> frame(2 * size);

    for (const auto& channel : channels)
        for (int start = from; start + size <= from + length; start += size / 2)
        {
            std::fill(frame.begin(), frame.end(), 0.0f);
            std::copy_n(channel.begin() + start, size, frame.begin());
            hann.multiplyWithWindowingTable(frame.data(), size);
            fft.performFrequencyOnlyForwardTransform(frame.data(), true);

            for (size_t k = 0; k < power.size(); ++k)
                power[k] += static_cast<double>(frame[k]) * frame[k];
        }

    std::vector<double> bands;

    for (const auto centre : centres)
    {
        auto sum = 0.0;

        for (auto k = static_cast<int>(std::ceil(centre * std::pow(2.0, -1.0 / 6.0) * size / rate));
             k < centre * std::pow(2.0, 1.0 / 6.0) * size / rate; ++k)
            sum += power[static_cast<size_t>(k)];

        bands.push_back(10.0 * std::log10(sum + 1.0e-30));
    }

    return bands;
}

// Loudness after ITU-R BS.1770's K weighting (its 48 kHz coefficients), both channels, in LUFS.
double loudness(const Channels& channels, int from, int length)
{
    auto sum = 0.0;

    for (const auto& channel : channels)
    {
        juce::dsp::IIR::Filter<double> shelf(new juce::dsp::IIR::Coefficients<double>(
            1.53512485958697, -2.69169618940638, 1.19839281085285, 1.0, -1.69065929318241, 0.73248077421585));
        juce::dsp::IIR::Filter<double> highPass(
            new juce::dsp::IIR::Coefficients<double>(1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621));

        for (int i = 0; i < from + length; ++i)
        {
            const auto y = highPass.processSample(shelf.processSample(channel[static_cast<size_t>(i)]));

            if (i >= from)
                sum += y * y;
        }
    }

    return -0.691 + 10.0 * std::log10(sum / length);
}

class BinauralTimbre : public ::testing::TestWithParam<Case>
{
};

// Around the listener on the horizon, binaural output has stereo's spectrum: the ear canal and the
// measuring loudspeaker, which every direction of a raw set shares, are taken out. Above 4 kHz the
// horizon's average differs from the whole sphere's, which the equalisation flattens, by a few dB.
TEST_P(BinauralTimbre, PinkNoiseAroundAnOrbitHasStereosThirdOctaves)
{
    const auto stereo = render(0.0f, 1.0f, {}, 3);
    const auto binaural = render(1.0f, 1.0f, GetParam().sofaFile, 3);
    // The second and third passes: every direction of the orbit twice.
    const auto a = thirdOctaves(stereo, passFrames, 2 * passFrames);
    const auto b = thirdOctaves(binaural, passFrames, 2 * passFrames);
    std::string table;

    for (size_t k = 0; k < std::size(centres); ++k)
    {
        const auto difference = b[k] - a[k];
        table += " " + juce::String(centres[k]).toStdString() + ":" + juce::String(difference, 1).toStdString();
        EXPECT_LE(std::abs(difference), centres[k] <= 4000.0 ? 1.5 : 4.0)
            << centres[k] << " Hz: binaural against stereo " << difference << " dB";
    }

    std::cout << "[" << GetParam().name << "] binaural - stereo, dB:" << table << "\n";

    // The raw set's, for the notes (scripts/third_octave_plot.py draws both).
    const auto raw = thirdOctaves(render(1.0f, 1.0f, GetParam().sofaFile, 3, flyvane::Equalisation::raw), passFrames,
                                  2 * passFrames);
    std::cout << "[" << GetParam().name << "] raw set, binaural - stereo, dB:";

    for (size_t k = 0; k < std::size(centres); ++k)
        std::cout << " " << centres[k] << ":" << juce::String(raw[k] - a[k], 1);

    std::cout << "\n";
}

// Switching the default course to Binaural keeps its loudness, over a whole pass.
TEST_P(BinauralTimbre, PinkNoiseAlongTheDefaultCourseIsAsLoudAsInStereo)
{
    const auto stereo = render(0.0f, 0.0f, {}, 2);
    const auto binaural = render(1.0f, 0.0f, GetParam().sofaFile, 2);
    const auto difference = loudness(binaural, passFrames, passFrames) - loudness(stereo, passFrames, passFrames);
    const auto middle = passFrames + passFrames / 5, length = 3 * passFrames / 5;
    std::cout << "[" << GetParam().name << "] loudness, binaural - stereo: " << difference
              << " dB (the middle 60 %: " << loudness(binaural, middle, length) - loudness(stereo, middle, length)
              << " dB)\n";
    const auto a = thirdOctaves(stereo, middle, length), b = thirdOctaves(binaural, middle, length);
    std::cout << "[" << GetParam().name << "] the middle 60 %, binaural - stereo, dB:";

    for (size_t k = 0; k < std::size(centres); ++k)
        std::cout << " " << centres[k] << ":" << juce::String(b[k] - a[k], 1);

    std::cout << "\n";
    EXPECT_LE(std::abs(difference), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sets, BinauralTimbre,
                         ::testing::Values(Case { "BuiltIn", {} }, Case { "UsersSofaFile", FLYVANE_KEMAR_SOFA }),
                         [](const ::testing::TestParamInfo<Case>& c) { return c.param.name; });
} // namespace

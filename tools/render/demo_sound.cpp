// flyvane-demo-sound: writes the demo's source sound, a few seconds of a synthesised buzz.
// It is made here so the demo needs no sample file from anyone else.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 6.0;
constexpr int bitsPerSample = 24;

// A fly-like buzz: a band-limited sawtooth around 190 Hz with a slow wobble in pitch,
// a little breath noise, and short fades at both ends. The same on both channels, so any
// movement in the result comes from the plug-in.
juce::AudioBuffer<float> makeBuzz()
{
    const auto length = static_cast<int>(seconds * sampleRate);
    juce::AudioBuffer<float> buffer(2, length);
    juce::Random noise(1234);
    double phase = 0.0;
    float lowpassed = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto pitch = 190.0 * (1.0 + 0.03 * std::sin(2.0 * juce::MathConstants<double>::pi * 5.5 * t));
        phase = std::fmod(phase + pitch / sampleRate, 1.0);

        auto saw = 0.0;
        for (int harmonic = 1; harmonic * pitch < 8000.0; ++harmonic)
            saw += std::sin(2.0 * juce::MathConstants<double>::pi * harmonic * phase) / harmonic;

        lowpassed += 0.05f * ((noise.nextFloat() * 2.0f - 1.0f) - lowpassed);
        const auto fade = juce::jmin(1.0, t / 0.05, (seconds - t) / 0.05);
        const auto sample = static_cast<float>(fade * (0.3 * saw + 0.6 * lowpassed));

        buffer.setSample(0, i, sample);
        buffer.setSample(1, i, sample);
    }

    return buffer;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: flyvane-demo-sound OUTPUT.wav\n";
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const auto buzz = makeBuzz();

    const juce::TemporaryFile temp(file);
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (!stream->failedToOpen())
            writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, bitsPerSample, {}, 0));

        if (writer != nullptr)
            stream.release(); // the writer owns it now

        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(buzz, 0, buzz.getNumSamples()))
        {
            std::cerr << "flyvane-demo-sound: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    if (!temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "flyvane-demo-sound: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

// processBlock on stereo 48 kHz blocks of 512 samples, transport playing, default settings,
// against two baselines on the same buffers: a loop that only applies one gain, and the plain
// per-sample rendering of the formulas with its powers of ten. Then with "pitch" and "verb" at
// 0 (the motion stage alone, which the plain rendering matches) and at 100.

#include "Parameters.h"
#include "PlainRendering.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// Nanoseconds per sample frame of each benchmark, for the ratios printed at the end.
std::map<std::string, double> nsPerFrame;

// The same input for every block of every benchmark.
const juce::AudioBuffer<float>& source()
{
    static const auto buffer = []
    {
        juce::AudioBuffer<float> b(numChannels, blockSize);
        juce::Random random(7);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                b.setSample(c, i, random.nextFloat() * 1.6f - 0.8f);

        return b;
    }();
    return buffer;
}

void refill(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom(c, 0, source(), c, 0, blockSize);
}

template <typename ProcessBlock> void run(benchmark::State& state, const std::string& name, ProcessBlock&& processBlock)
{
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        refill(buffer);
        processBlock(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const auto frames = static_cast<double>(state.iterations()) * blockSize;
    const auto ns = elapsed / frames;
    nsPerFrame[name] = ns;
    state.counters["ns_per_frame"] = ns;
    state.counters["x_real_time"] = 1.0e9 / sampleRate / ns;
}

void runProcessor(benchmark::State& state, const std::string& name, float pitch, float verb)
{
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;
    processor.setPlayHead(&playHead);

    for (const auto& [id, value] : { std::pair { pitchID, pitch }, std::pair { verbID, verb } })
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    processor.prepareToPlay(sampleRate, blockSize);
    juce::MidiBuffer midi;

    run(state, name, [&](juce::AudioBuffer<float>& buffer) { processor.processBlock(buffer, midi); });
}

void processBlock(benchmark::State& state)
{
    runProcessor(state, "processBlock", 50.0f, 50.0f);
}

void processBlockPitchAndVerbOff(benchmark::State& state)
{
    runProcessor(state, "pitch 0 verb 0", 0.0f, 0.0f);
}

void processBlockPitchAndVerbFull(benchmark::State& state)
{
    runProcessor(state, "pitch 100 verb 100", 100.0f, 100.0f);
}

void oneGain(benchmark::State& state)
{
    const auto gain = juce::Decibels::decibelsToGain(-3.0f);

    run(state, "one gain",
        [&](juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = buffer.getWritePointer(c);

                for (int i = 0; i < blockSize; ++i)
                    samples[i] *= gain;
            }
        });
}

void plainRendering(benchmark::State& state)
{
    flyvane::test::PlainRendering plain;
    plain.prepare(static_cast<float>(sampleRate), numChannels, blockSize);

    run(state, "plain rendering",
        [&](juce::AudioBuffer<float>& buffer)
        {
            const juce::ScopedNoDenormals noDenormals;
            plain.process(buffer, true, 120.0);
        });
}
} // namespace

BENCHMARK(processBlock);
BENCHMARK(oneGain);
BENCHMARK(plainRendering);
BENCHMARK(processBlockPitchAndVerbOff);
BENCHMARK(processBlockPitchAndVerbFull);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (nsPerFrame.count("processBlock") == 0)
        return 0;

    const auto xRealTime = [](double ns) { return 1.0e9 / sampleRate / ns; };
    const auto engine = nsPerFrame["processBlock"];
    std::printf("\nprocessBlock (defaults, pitch and verb 50): %.2f ns per frame, %.0f times real time "
                "(target: at least 1000)\n",
                engine, xRealTime(engine));

    if (nsPerFrame.count("one gain") != 0)
        std::printf("processBlock / one gain: %.1f\n", engine / nsPerFrame["one gain"]);

    if (nsPerFrame.count("pitch 0 verb 0") != 0)
    {
        const auto plainEngine = nsPerFrame["pitch 0 verb 0"];
        std::printf("pitch 0 verb 0: %.2f ns per frame, %.0f times real time (target: at least 3000)\n", plainEngine,
                    xRealTime(plainEngine));
        std::printf("processBlock / pitch 0 verb 0: %.2f\n", engine / plainEngine);

        if (nsPerFrame.count("plain rendering") != 0)
            std::printf("plain rendering / pitch 0 verb 0: %.2f (target: at least 4)\n",
                        nsPerFrame["plain rendering"] / plainEngine);
    }

    if (nsPerFrame.count("pitch 100 verb 100") != 0)
    {
        const auto full = nsPerFrame["pitch 100 verb 100"];
        std::printf("pitch 100 verb 100: %.2f ns per frame, %.0f times real time; / processBlock: %.2f\n", full,
                    xRealTime(full), full / engine);
    }

    return 0;
}

// processBlock on stereo 48 kHz blocks of 512 samples, transport playing, at four pass lengths
// (250 ms, the default 1/8 at 120 BPM; 2 s and 8 s free; 32 beats, 8 bars at 120 BPM), with
// "pitch" and "verb" at 0 (the motion stage alone, which the plain rendering matches), at the
// defaults (50 and 50) and at 100. Baselines timed in the same run: a loop that only applies one
// gain, and the plain per-sample rendering of the formulas with its powers of ten.
//
// Every block is also timed on its own, so each case reports its worst and its 99.9th-percentile
// block against its median one: a pass start that costs a burst shows there.

#include "ParameterValues.h"
#include "Parameters.h"
#include "PlainRendering.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct Figures
{
    double nsPerFrame = 0.0;
    double worstOverMedian = 0.0;
    double p999OverMedian = 0.0;
};

// What each benchmark measured, for the tables printed at the end.
std::map<std::string, Figures> figures;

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

double xRealTime(double ns)
{
    return 1.0e9 / sampleRate / ns;
}

template <typename ProcessBlock> void run(benchmark::State& state, const std::string& name, ProcessBlock&& processBlock)
{
    using Clock = std::chrono::steady_clock;
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    std::vector<float> blockNs;
    blockNs.reserve(1 << 20);
    const auto start = Clock::now();

    for (auto _ : state)
    {
        refill(buffer);
        const auto before = Clock::now();
        processBlock(buffer);
        const auto after = Clock::now();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();

        if (blockNs.size() < blockNs.capacity())
            blockNs.push_back(static_cast<float>(std::chrono::duration<double, std::nano>(after - before).count()));
    }

    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const auto frames = static_cast<double>(state.iterations()) * blockSize;

    Figures f;
    f.nsPerFrame = elapsed / frames;

    if (!blockNs.empty())
    {
        std::sort(blockNs.begin(), blockNs.end());
        const auto at = [&](double q)
        { return blockNs[static_cast<size_t>(q * static_cast<double>(blockNs.size() - 1))]; };
        const auto median = static_cast<double>(at(0.5));
        f.worstOverMedian = static_cast<double>(blockNs.back()) / median;
        f.p999OverMedian = static_cast<double>(at(0.999)) / median;
    }

    figures[name] = f;
    state.counters["ns_per_frame"] = f.nsPerFrame;
    state.counters["x_real_time"] = xRealTime(f.nsPerFrame);
    state.counters["worst_over_median"] = f.worstOverMedian;
    state.counters["p999_over_median"] = f.p999OverMedian;
}

struct PassLength
{
    const char* name;
    bool sync;
    int noteValue; // row of "speedBpm" when synced
    float freeMs;  // "speedFree" otherwise
};

// 1/8 and 8 BARS are rows 10 and 21 of the note values.
const PassLength passLengths[] = {
    { "250 ms", true, 10, 1000.0f },
    { "2 s", false, 10, 2000.0f },
    { "8 s", false, 10, 8000.0f },
    { "32 beats", true, 21, 1000.0f },
};

struct CueSetting
{
    const char* name;
    float pitch, verb;
};

const CueSetting cueSettings[] = {
    { "pitch 0 verb 0", 0.0f, 0.0f },
    { "defaults", 50.0f, 50.0f },
    { "pitch 100 verb 100", 100.0f, 100.0f },
};

std::string caseName(const PassLength& length, const CueSetting& cues)
{
    return std::string(length.name) + ", " + cues.name;
}

using flyvane::test::setParameter;

// How passes start: counted from the transport's start, on the song's grid (the play head's
// position moving on with every block), or on a note at the start of every pass.
enum class Start
{
    loop,
    bars,
    cue
};

const char* startName(Start start)
{
    return start == Start::loop ? "Loop" : (start == Start::bars ? "Bars" : "Cue");
}

void runProcessor(benchmark::State& state, const PassLength& length, const CueSetting& cues, Start start = Start::loop)
{
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    setParameter(processor, startID, static_cast<float>(start));

    setParameter(processor, pitchID, cues.pitch);
    setParameter(processor, verbID, cues.verb);
    setParameter(processor, speedSyncID, length.sync ? 1.0f : 0.0f);
    setParameter(processor, speedBpmID, static_cast<float>(length.noteValue));
    setParameter(processor, speedFreeID, length.freeMs);

    processor.prepareToPlay(sampleRate, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(64);

    if (start == Start::loop)
    {
        run(state, caseName(length, cues),
            [&](juce::AudioBuffer<float>& buffer) { processor.processBlock(buffer, midi); });
        return;
    }

    // A note as each pass ends, so that passes run back to back as they do in "Loop".
    const auto passBlocks = static_cast<int>(processor.engine().pass().length.load() / blockSize) + 1;
    playHead.ppqPosition = 0.0;
    playHead.timeInSamples = 0;
    auto block = 0;

    run(state, caseName(length, cues) + ", " + startName(start),
        [&](juce::AudioBuffer<float>& buffer)
        {
            midi.clear();

            if (start == Start::cue && block % passBlocks == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);

            processor.processBlock(buffer, midi);
            playHead.ppqPosition = *playHead.ppqPosition + blockSize * 2.0 / sampleRate;
            playHead.timeInSamples = *playHead.timeInSamples + blockSize;
            ++block;
        });
}

// The pass in space at the default settings (pitch 50, verb 50, 1/8 passes), on a stereo source,
// against Stereo at the defaults in the same run.
struct SpaceCase
{
    const char* name;
    juce::AudioChannelSet out;
    flyvane::test::PlainValues values;
};

// Built on first use: the parameter IDs live in another file, made before main but in no set order.
const std::vector<SpaceCase>& spaceCases()
{
    static const std::vector<SpaceCase> cases {
        { "Binaural", juce::AudioChannelSet::stereo(), { { spaceID, 1.0f } } },
        { "Binaural orbit", juce::AudioChannelSet::stereo(), { { spaceID, 1.0f }, { pathID, 1.0f } } },
        { "Stereo orbit", juce::AudioChannelSet::stereo(), { { pathID, 1.0f } } },
        { "7.1.4", juce::AudioChannelSet::create7point1point4(), {} },
        { "Ambisonics, 3rd order", juce::AudioChannelSet::ambisonic(3), {} },
        { "Ambisonics, 1st order", juce::AudioChannelSet::ambisonic(1), {} },
    };
    return cases;
}

void runSpace(benchmark::State& state, const SpaceCase& space)
{
    FlyvaneAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.getChannelSet(false, 0) = space.out;

    if (!processor.setBusesLayout(layout))
    {
        state.SkipWithError("layout refused");
        return;
    }

    flyvane::test::TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    flyvane::test::setParameters(processor, space.values);
    processor.prepareToPlay(sampleRate, blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> wide(space.out.size(), blockSize);

    run(state, std::string("space: ") + space.name,
        [&](juce::AudioBuffer<float>& buffer)
        {
            wide.clear();

            for (int c = 0; c < numChannels; ++c)
                wide.copyFrom(c, 0, buffer, c, 0, blockSize);

            processor.processBlock(wide, midi);
        });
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

void registerBenchmarks()
{
    for (const auto& cues : cueSettings)
        for (const auto& length : passLengths)
            benchmark::RegisterBenchmark(("processBlock/" + caseName(length, cues)).c_str(),
                                         [&length, &cues](benchmark::State& state)
                                         { runProcessor(state, length, cues); });

    // The start modes at the default length, against "Loop" in the same run.
    for (const auto& cues : { cueSettings[0], cueSettings[1] })
        for (const auto start : { Start::bars, Start::cue })
            benchmark::RegisterBenchmark(
                ("processBlock/" + caseName(passLengths[0], cues) + ", " + startName(start)).c_str(),
                [cues, start](benchmark::State& state) { runProcessor(state, passLengths[0], cues, start); });

    for (const auto& space : spaceCases())
        benchmark::RegisterBenchmark((std::string("processBlock/space: ") + space.name).c_str(),
                                     [&space](benchmark::State& state) { runSpace(state, space); });

    benchmark::RegisterBenchmark("oneGain", oneGain);
    benchmark::RegisterBenchmark("plainRendering", plainRendering);
}

void printTables()
{
    std::printf(
        "\n| pass | pitch, verb | ns per frame | times real time | worst / median block | 99.9 %% / median |\n");
    std::printf("|---|---|---|---|---|---|\n");

    for (const auto& cues : cueSettings)
    {
        for (const auto& length : passLengths)
        {
            const auto found = figures.find(caseName(length, cues));

            if (found == figures.end())
                continue;

            const auto& f = found->second;
            std::printf("| %s | %s | %.2f | %.0f | %.1f | %.2f |\n", length.name, cues.name, f.nsPerFrame,
                        xRealTime(f.nsPerFrame), f.worstOverMedian, f.p999OverMedian);
        }
    }

    std::printf("(targets: at least 3000 times real time with pitch 0 verb 0, at least 1000 at the defaults)\n");

    for (const auto& cues : { cueSettings[0], cueSettings[1] })
    {
        const auto loop = figures.find(caseName(passLengths[0], cues));

        for (const auto start : { Start::bars, Start::cue })
        {
            const auto mode = figures.find(caseName(passLengths[0], cues) + ", " + startName(start));

            if (loop != figures.end() && mode != figures.end())
                std::printf("250 ms, %s: %s / Loop = %.3f (target: at most 1.05)\n", cues.name, startName(start),
                            mode->second.nsPerFrame / loop->second.nsPerFrame);
        }
    }

    const auto plainEngine = figures.find(caseName(passLengths[0], cueSettings[0]));
    const auto defaults = figures.find(caseName(passLengths[0], cueSettings[1]));
    const auto gain = figures.find("one gain");
    const auto plain = figures.find("plain rendering");

    if (defaults != figures.end() && gain != figures.end())
        std::printf("250 ms defaults / one gain: %.1f\n", defaults->second.nsPerFrame / gain->second.nsPerFrame);

    if (defaults != figures.end() && plainEngine != figures.end())
        std::printf("250 ms defaults / pitch 0 verb 0: %.2f\n",
                    defaults->second.nsPerFrame / plainEngine->second.nsPerFrame);

    if (defaults != figures.end())
        for (const auto& space : spaceCases())
            if (const auto found = figures.find(std::string("space: ") + space.name); found != figures.end())
                std::printf(
                    "%s at the defaults: %.2f ns per frame, / Stereo at the defaults = %.2f (target: at most 3)\n",
                    space.name, found->second.nsPerFrame, found->second.nsPerFrame / defaults->second.nsPerFrame);

    if (plain != figures.end() && plainEngine != figures.end())
        std::printf("plain rendering / 250 ms pitch 0 verb 0: %.2f (target: at least 4)\n",
                    plain->second.nsPerFrame / plainEngine->second.nsPerFrame);
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTables();
    return 0;
}

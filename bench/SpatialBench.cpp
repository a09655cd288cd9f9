// The spatial units at 48 kHz in blocks of 512, each against baselines timed in the same run: the
// stereo processBlock at the defaults (a pass of 1/8 at 120 BPM, Pitch and Verb 50), and the
// stereo reverb alone. A moving mono source follows a line pass (angle 45, height 20) whose
// directions are worked out beforehand, as the motion engine will hand them over.
//
// Times are the benchmark thread's processor time. At the end: ns per frame, the ratios, and an estimate of the
// whole 7.1.4 and third-order paths from their parts (the engine on a mono bus for the source's level law, Doppler and
// air, then the pan or the encoding, the dry signal, the multichannel reverb in place of the stereo one, and the output
// stage), against the stereo processBlock.

#include "Courses.h"
#include "ParameterValues.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"
#include "dsp/DistanceReverb.h"
#include "dsp/GainStages.h"
#include "passes/LevelLaw.h"
#include "passes/Pass.h"
#include "space/AmbisonicEncoder.h"
#include "space/AmbisonicOutputStage.h"
#include "space/DiffuseField.h"
#include "space/EarFilters.h"
#include "space/SpeakerPanner.h"
#include "stereo/MotionStage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int passFrames = 96000;

std::map<std::string, double> nsPerFrame;

// Noise in [-0.8, 0.8], the same every run.
std::vector<float> noise(int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    juce::Random random(7);

    for (auto& s : samples)
        s = random.nextFloat() * 1.6f - 0.8f;

    return samples;
}

const std::vector<float>& source()
{
    static const auto samples = noise(passFrames);
    return samples;
}

const flyvane::test::Course& course()
{
    static const auto pass = flyvane::test::linePass(45.0, 20.0, passFrames);
    return pass;
}

// Channels of one block, as many as asked for.
struct Block
{
    explicit Block(int numChannels)
        : samples(static_cast<size_t>(numChannels), std::vector<float>(blockSize, 0.0f)),
          wet(static_cast<size_t>(numChannels), std::vector<float>(blockSize, 0.0f))
    {
        for (size_t c = 0; c < samples.size(); ++c)
        {
            pointers.push_back(samples[c].data());
            wetPointers.push_back(wet[c].data());
        }
    }

    void clear()
    {
        for (auto& channel : samples)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }

    std::vector<std::vector<float>> samples, wet;
    std::vector<float*> pointers;
    std::vector<const float*> wetPointers;
};

// This thread's processor time in ns: on a machine shared with other builds, time spent waiting
// for a core is not the code's.
double threadNanoseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1.0e9 + static_cast<double>(t.tv_nsec);
}

// Times the loop; body(offset) processes the block whose source starts at offset in the pass.
template <typename Body> void run(benchmark::State& state, const std::string& name, Body&& body)
{
    const juce::ScopedNoDenormals noDenormals;
    auto offset = 0;
    const auto start = threadNanoseconds();

    for (auto _ : state)
    {
        body(offset);
        benchmark::ClobberMemory();
        offset = offset + blockSize <= passFrames - blockSize ? offset + blockSize : 0;
    }

    const auto elapsed = threadNanoseconds() - start;
    nsPerFrame[name] = elapsed / (static_cast<double>(state.iterations()) * blockSize);
    state.counters["ns_per_frame"] = nsPerFrame[name];
}

void processorAtDefaults(benchmark::State& state, int numChannels, const std::string& name)
{
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;
    processor.setPlayHead(&playHead);

    if (numChannels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        processor.setBusesLayout(layout);
    }

    processor.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;

    run(state, name,
        [&](int offset)
        {
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom(c, 0, source().data() + offset, blockSize);

            processor.processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        });
}

void stereoReverb(benchmark::State& state)
{
    flyvane::DistanceReverb reverb;
    reverb.prepare(sampleRate);
    Block out(2);

    run(state, "stereo reverb",
        [&](int offset)
        {
            const auto* send = source().data() + offset;
            reverb.process(send, send, out.pointers[0], out.pointers[1], blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

void diffuseReverb(benchmark::State& state, const flyvane::DiffuseField& field, const std::string& name)
{
    flyvane::DistanceReverb reverb;
    reverb.prepare(sampleRate);
    Block out(field.numChannels);

    run(state, name,
        [&](int offset)
        {
            const auto* send = source().data() + offset;
            reverb.process(send, send, out.pointers.data(), field, blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

// The ear filters of one source on the line pass, both ears fed (the same stream here: the cost
// does not depend on it), or a still source, whose filters do not change. At 96 kHz the filters
// are twice as long.
void earFilters(benchmark::State& state, double rate, bool moving, const std::string& name)
{
    static const auto at48k = flyvane::HrtfSet::builtIn(sampleRate), at96k = flyvane::HrtfSet::builtIn(96000.0);
    const auto& set = rate == sampleRate ? at48k : at96k;
    flyvane::EarFilters filters;
    filters.prepare(set->taps());
    Block out(2);
    const std::vector<float> stillRun(blockSize, 0.7f), zeros(blockSize, 0.0f);

    run(state, name,
        [&](int offset)
        {
            const auto* s = source().data() + offset;
            const auto directions = moving ? course().run(offset)
                                           : flyvane::DirectionRun { stillRun.data(), stillRun.data(), zeros.data() };
            filters.process(*set, s, s, directions, out.pointers[0], out.pointers[1], blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

void pan(benchmark::State& state, const flyvane::SpeakerLayout& layout, const std::string& name)
{
    flyvane::SpeakerPanner panner(layout);
    Block out(layout.size());

    run(state, name,
        [&](int offset)
        {
            out.clear();
            panner.addPanned(source().data() + offset, course().run(offset), out.pointers.data(), blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

void encode(benchmark::State& state, int order, const std::string& name)
{
    const flyvane::AmbisonicEncoder encoder(order);
    Block out(encoder.numChannels());

    run(state, name,
        [&](int offset)
        {
            out.clear();
            encoder.addEncoded(source().data() + offset, course().run(offset), out.pointers.data(), blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

// The dry signal's stereo pair at +-30 degrees, into third order.
void encodeDryPair(benchmark::State& state)
{
    const flyvane::AmbisonicEncoder encoder(3);
    Block out(16);
    const auto left = flyvane::Direction::fromDegrees(30.0, 0.0), right = flyvane::Direction::fromDegrees(-30.0, 0.0);

    run(state, "dry pair, 3rd order",
        [&](int offset)
        {
            out.clear();
            encoder.addEncoded(source().data() + offset, left, out.pointers.data(), blockSize);
            encoder.addEncoded(source().data() + offset, right, out.pointers.data(), blockSize);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

void ambisonicOutputStage(benchmark::State& state)
{
    Block out(16);

    run(state, "output stage, 3rd order",
        [&](int offset)
        {
            for (size_t c = 0; c < 16; ++c)
                std::copy(source().begin() + offset, source().begin() + offset + blockSize, out.samples[c].begin());

            flyvane::ambisonicMixAndOutputStage(out.pointers.data(), out.wetPointers.data(), 16, blockSize, 50.0f,
                                                1.2f);
            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

// The per-channel output stage of a speaker layout: the existing clipper on every channel.
void speakerOutputStage(benchmark::State& state)
{
    Block out(12);

    run(state, "output stage, 7.1.4",
        [&](int offset)
        {
            for (size_t c = 0; c < 12; ++c)
            {
                std::copy(source().begin() + offset, source().begin() + offset + blockSize, out.samples[c].begin());
                flyvane::mixAndOutputStage(out.pointers[c], out.wetPointers[c], blockSize, 50.0f, 1.2f);
            }

            benchmark::DoNotOptimize(out.pointers[0]);
        });
}

void registerBenchmarks()
{
    using flyvane::DiffuseField;
    using flyvane::SpeakerLayout;

    benchmark::RegisterBenchmark("processBlock stereo, defaults",
                                 [](benchmark::State& s) { processorAtDefaults(s, 2, "stereo defaults"); });
    benchmark::RegisterBenchmark("processBlock mono, defaults",
                                 [](benchmark::State& s) { processorAtDefaults(s, 1, "mono defaults"); });
    benchmark::RegisterBenchmark("stereo reverb", stereoReverb);
    benchmark::RegisterBenchmark("pan 5.1",
                                 [](benchmark::State& s) { pan(s, SpeakerLayout::fivePointOne(), "pan 5.1"); });
    benchmark::RegisterBenchmark("pan 7.1.4", [](benchmark::State& s)
                                 { pan(s, SpeakerLayout::sevenPointOnePointFour(), "pan 7.1.4"); });
    benchmark::RegisterBenchmark("encode 1st order", [](benchmark::State& s) { encode(s, 1, "encode 1st order"); });
    benchmark::RegisterBenchmark("encode 3rd order", [](benchmark::State& s) { encode(s, 3, "encode 3rd order"); });
    benchmark::RegisterBenchmark("dry pair, 3rd order", encodeDryPair);
    benchmark::RegisterBenchmark(
        "diffuse reverb 5.1", [](benchmark::State& s)
        { diffuseReverb(s, DiffuseField::forSpeakers(SpeakerLayout::fivePointOne()), "diffuse reverb 5.1"); });
    benchmark::RegisterBenchmark("diffuse reverb 7.1.4",
                                 [](benchmark::State& s) {
                                     diffuseReverb(s,
                                                   DiffuseField::forSpeakers(SpeakerLayout::sevenPointOnePointFour()),
                                                   "diffuse reverb 7.1.4");
                                 });
    benchmark::RegisterBenchmark("diffuse reverb 3rd order", [](benchmark::State& s)
                                 { diffuseReverb(s, DiffuseField::forAmbisonics(3), "diffuse reverb 3rd order"); });
    benchmark::RegisterBenchmark("output stage, 3rd order", ambisonicOutputStage);
    benchmark::RegisterBenchmark("output stage, 7.1.4", speakerOutputStage);
    benchmark::RegisterBenchmark("ear filters, moving source",
                                 [](benchmark::State& s) { earFilters(s, sampleRate, true, "ear filters, moving"); });
    benchmark::RegisterBenchmark("ear filters, still source",
                                 [](benchmark::State& s) { earFilters(s, sampleRate, false, "ear filters, still"); });
    benchmark::RegisterBenchmark("ear filters at 96 kHz, moving source", [](benchmark::State& s)
                                 { earFilters(s, 96000.0, true, "ear filters at 96 kHz, moving"); });
    benchmark::RegisterBenchmark("ear filters at 96 kHz, still source", [](benchmark::State& s)
                                 { earFilters(s, 96000.0, false, "ear filters at 96 kHz, still"); });
}

void printTables()
{
    const auto has = [](const char* name) { return nsPerFrame.count(name) != 0; };
    const auto ns = [](const char* name) { return nsPerFrame.at(name); };

    if (!has("stereo defaults") || !has("stereo reverb"))
        return;

    const auto stereo = ns("stereo defaults"), reverb = ns("stereo reverb");
    std::printf("\n| unit | ns per frame | / stereo processBlock at defaults | / stereo reverb |\n|---|---|---|---|\n");

    for (const auto& [name, value] : nsPerFrame)
        std::printf("| %s | %.2f | %.2f | %.2f |\n", name.c_str(), value, value / stereo, value / reverb);

    // The mono engine already runs the mono reverb: the multichannel reverb takes its place.
    const auto path = [&](const char* title, std::initializer_list<const char*> parts, const char* diffuse)
    {
        for (const auto* part : parts)
            if (!has(part))
                return;

        if (!has(diffuse) || !has("mono defaults"))
            return;

        auto total = ns("mono defaults") - reverb + ns(diffuse);

        for (const auto* part : parts)
            total += ns(part);

        std::printf("estimated %s path: %.2f ns per frame, %.2f times stereo (target: at most 3)\n", title, total,
                    total / stereo);
    };

    path("7.1.4", { "pan 7.1.4", "output stage, 7.1.4" }, "diffuse reverb 7.1.4");
    path("third-order", { "encode 3rd order", "dry pair, 3rd order", "output stage, 3rd order" },
         "diffuse reverb 3rd order");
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

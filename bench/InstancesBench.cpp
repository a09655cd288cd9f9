// A session of many tracks: N instances of each built bundle created and prepared at 48 kHz through
// JUCE's VST3 hosting, as a DAW opens a project. Per instance: the time to create and prepare it
// (wall-clock, and the process's CPU time, which other programs on the machine do not inflate), the
// memory it adds (the process's resident set, and the heap in use from mallinfo2) and the threads
// it adds (/proc/self/task). The first instance of a run also pays for what the process
// shares (the built-in HRTF set at the session's rate), so it is reported apart from the others.
// The baseline in the same run is an empty JUCE AudioProcessorGraph made N times; the figures are
// printed as counters, and the ratio of Flyvane Spatial to Flyvane at the end.
//
// Each bundle is best measured in a process of its own, as memory a closed instance gave back stays
// with the allocator:  instances_bench --benchmark_filter=Flyvane/
//                      instances_bench --benchmark_filter=Spatial/
// FLYVANE_VST3 and FLYVANE_SPATIAL_VST3 name other bundles (an older build's, to compare with).

#include "PluginHost.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int defaultInstances = 16;

using Clock = std::chrono::steady_clock;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMegabytes()
{
    const auto info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int threads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

struct Figures
{
    double firstMs = 0.0, nextMs = 0.0, cpuMs = 0.0, cpuNextMs = 0.0, residentMb = 0.0, heapMb = 0.0, threads = 0.0;
};

std::map<std::string, Figures> figures;

// The bundles as a host's scan found them, kept for the run.
std::map<juce::String, std::unique_ptr<juce::PluginDescription>> found;

const juce::PluginDescription* descriptionOf(const juce::File& bundle)
{
    auto& description = found[bundle.getFullPathName()];

    if (description == nullptr)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundle.getFullPathName());

        if (!types.isEmpty())
            description = std::make_unique<juce::PluginDescription>(*types.getFirst());
    }

    return description.get();
}

std::unique_ptr<juce::AudioProcessor> instanceOf(const juce::File& bundle)
{
    const auto* description = descriptionOf(bundle);

    if (description == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription(*description, sampleRate, blockSize, error);
}

juce::File bundle(const char* variable, const char* built)
{
    const auto* named = std::getenv(variable);
    return juce::File(named != nullptr ? named : built);
}

std::unique_ptr<juce::AudioProcessor> emptyGraph()
{
    return std::make_unique<juce::AudioProcessorGraph>();
}

// Creates and prepares N instances, keeping them all, and records what each one cost.
template <typename Make> void sessionOf(benchmark::State& state, const std::string& name, Make make)
{
    const auto count = static_cast<int>(state.range(0));

    // The bundle is loaded (and its statics made) once, as a host scans it before a session.
    if (auto warmUp = make(); warmUp == nullptr)
    {
        state.SkipWithError(("cannot create " + name).c_str());
        return;
    }

    Figures f;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioProcessor>> instances;
        const auto residentBefore = residentMegabytes(), heapBefore = heapMegabytes();
        const auto threadsBefore = threads();
        const auto cpuBefore = std::clock();
        const auto start = Clock::now();
        auto firstDone = start;
        auto cpuFirstDone = cpuBefore;

        for (int i = 0; i < count; ++i)
        {
            instances.push_back(make());
            instances.back()->setRateAndBufferSizeDetails(sampleRate, blockSize);
            instances.back()->prepareToPlay(sampleRate, blockSize);

            if (i == 0)
            {
                firstDone = Clock::now();
                cpuFirstDone = std::clock();
            }
        }

        const auto end = Clock::now();
        const auto cpuMs = [](std::clock_t from, std::clock_t to)
        { return 1000.0 * static_cast<double>(to - from) / CLOCKS_PER_SEC; };
        f.cpuMs = cpuMs(cpuBefore, std::clock()) / count;
        f.cpuNextMs = count > 1 ? cpuMs(cpuFirstDone, std::clock()) / (count - 1) : 0.0;
        const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
        f.firstMs = ms(start, firstDone);
        f.nextMs = count > 1 ? ms(firstDone, end) / (count - 1) : 0.0;
        f.residentMb = (residentMegabytes() - residentBefore) / count;
        f.heapMb = (heapMegabytes() - heapBefore) / count;
        f.threads = static_cast<double>(threads() - threadsBefore) / count;

        for (auto& instance : instances)
            instance->releaseResources();
    }

    state.counters["first_ms"] = f.firstMs;
    state.counters["next_ms_each"] = f.nextMs;
    state.counters["cpu_ms_each"] = f.cpuMs;
    state.counters["cpu_next_ms_each"] = f.cpuNextMs;
    state.counters["resident_MB_each"] = f.residentMb;
    state.counters["heap_MB_each"] = f.heapMb;
    state.counters["threads_each"] = f.threads;
    figures[name] = f;
}

void Graph(benchmark::State& state)
{
    sessionOf(state, "graph", emptyGraph);
}

void Flyvane(benchmark::State& state)
{
    sessionOf(state, "Flyvane", [] { return instanceOf(bundle("FLYVANE_VST3", FLYVANE_BUILT_VST3)); });
}

#ifdef FLYVANE_BUILT_SPATIAL_VST3
void Spatial(benchmark::State& state)
{
    sessionOf(state, "Flyvane Spatial",
              [] { return instanceOf(bundle("FLYVANE_SPATIAL_VST3", FLYVANE_BUILT_SPATIAL_VST3)); });
}
BENCHMARK(Spatial)->Arg(defaultInstances)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(Graph)->Arg(defaultInstances)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Flyvane)->Arg(defaultInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

void printTable()
{
    if (figures.empty())
        return;

    std::printf("\nPer instance of %d, created and prepared at 48 kHz through JUCE's VST3 hosting:\n",
                defaultInstances);
    std::printf("%-16s %9s %9s %9s %14s %12s %8s %8s\n", "", "first ms", "next ms", "CPU ms", "CPU ms (next)",
                "resident MB", "heap MB", "threads");

    for (const auto& [name, f] : figures)
        std::printf("%-16s %9.1f %9.2f %9.2f %14.2f %12.2f %8.2f %8.2f\n", name.c_str(), f.firstMs, f.nextMs, f.cpuMs,
                    f.cpuNextMs, f.residentMb, f.heapMb, f.threads);

    if (const auto a = figures.find("Flyvane"), b = figures.find("Flyvane Spatial");
        a != figures.end() && b != figures.end() && a->second.heapMb > 0.0)
        std::printf("Flyvane Spatial / Flyvane: %.2f x the heap, %.2f x the CPU time of each further instance\n",
                    b->second.heapMb / a->second.heapMb, b->second.cpuNextMs / a->second.cpuNextMs);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    {
        // JUCE's message thread for the run, as a DAW has one; the bundles go before it ends.
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
        found.clear();
    }

    printTable();
    benchmark::Shutdown();
    return 0;
}

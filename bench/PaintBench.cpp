// Cost of drawing the editor at each zoom: one full paint into an image, beside the straightforward
// paint that scales the full-size artwork every time; the partial paint of one tick that moves the
// ring; then the message thread's CPU load with the editor open in a real window for ten seconds at
// each zoom while the engine runs passes on an audio thread.
//
// Run it on a display: scripts/with-display.sh build/bench/paint_bench
// (the windows open after the paint benchmarks, once the window manager has settled).

#include "CourseView.h"
#include "EditorPictures.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace
{
namespace pics = flyvane::pictures;

constexpr int zooms[] = { 100, 125, 150, 200 };

struct Fixture
{
    Fixture()
    {
        processor.engine().pass().length = 22050;
        processor.engine().pass().position = 11025;
        editor.reset(dynamic_cast<FlyvaneAudioProcessorEditor*>(processor.createEditor()));
    }

    // The editor at a zoom, and an image of the window's size to paint it into.
    juce::Image& zoomTo(int percent)
    {
        editor->setZoom(percent);
        if (target.getWidth() != editor->getWidth())
            target = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        return target;
    }

    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<FlyvaneAudioProcessorEditor> editor;
    juce::Image target { juce::Image::ARGB, 800, 500, true };
};

std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    auto& f = fixtureSlot();
    if (f == nullptr)
        f = std::make_unique<Fixture>();
    return *f;
}

float scaleOf(const benchmark::State& state)
{
    return static_cast<float>(state.range(0)) / 100.0f;
}

void BM_EditorPaint(benchmark::State& state)
{
    auto& f = fixture();
    auto& target = f.zoomTo(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        juce::Graphics g(target);
        f.editor->paint(g);
        benchmark::DoNotOptimize(target.getPixelAt(400, 224));
    }
}

void BM_PlainPaint(benchmark::State& state)
{
    auto& f = fixture();
    auto& target = f.zoomTo(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(scaleOf(state)));
        pics::paintPlainPicture(g, 800, 500, 45.0f, 11025, 22050);
        benchmark::DoNotOptimize(target.getPixelAt(400, 224));
    }
}

// The whole window with every control, as the framework paints it after an expose.
void BM_EditorWindowPaint(benchmark::State& state)
{
    auto& f = fixture();
    auto& target = f.zoomTo(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        juce::Graphics g(target);
        f.editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(target.getPixelAt(400, 224));
    }
}

// One tick of the moving ring: the area the display marks, painted alone, as the framework paints it.
void BM_RingTickPaint(benchmark::State& state)
{
    auto& f = fixture();
    auto& target = f.zoomTo(static_cast<int>(state.range(0)));
    auto* content = f.editor->getChildComponent(0);
    auto counter = 11025;
    f.editor->repaintMotionDisplay();

    for (auto _ : state)
    {
        counter = counter >= 22000 ? 0 : counter + 100;
        f.processor.engine().pass().position = counter;
        const auto area = f.editor->getLocalArea(content, f.editor->repaintMotionDisplay());
        juce::Graphics g(target);
        g.reduceClipRegion(area);
        f.editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(target.getPixelAt(area.getCentreX(), area.getCentreY()));
    }
}

// The same tick with the view from above (Binaural): the ring's old and new place in the view,
// with the course drawn again under it.
void BM_CourseViewTickPaint(benchmark::State& state)
{
    auto& f = fixture();
    auto& target = f.zoomTo(static_cast<int>(state.range(0)));
    auto* space = f.processor.apvts.getParameter(spaceID);
    space->setValueNotifyingHost(1.0f);
    auto* view = f.editor->getChildComponent(0)->findChildWithID("courseView");
    auto& courseView = dynamic_cast<flyvane::CourseView&>(*view);
    auto counter = 11025;
    courseView.repaintWhatMoved();

    for (auto _ : state)
    {
        counter = counter >= 22000 ? 100 : counter + 100;
        f.processor.engine().pass().position = counter;
        const auto area = f.editor->getLocalArea(view, courseView.repaintWhatMoved());
        juce::Graphics g(target);
        g.reduceClipRegion(area);
        f.editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(target.getPixelAt(area.getCentreX(), area.getCentreY()));
    }

    space->setValueNotifyingHost(0.0f);
}

void zoomSteps(benchmark::internal::Benchmark* b)
{
    for (const auto percent : zooms)
        b->Arg(percent);
}

BENCHMARK(BM_EditorPaint)->Apply(zoomSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPaint)->Apply(zoomSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorWindowPaint)->Apply(zoomSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingTickPaint)->Apply(zoomSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseViewTickPaint)->Apply(zoomSteps)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            msPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuMsPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> msPerIteration, cpuMsPerIteration;
};

//==============================================================================
// Message-thread load with the editor in a window.

// Runs processBlock at real-time pace, as a host's audio thread would.
class AudioThread
{
public:
    AudioThread(FlyvaneAudioProcessor& p, bool playing) : processor(p)
    {
        playHead.isPlaying = playing;
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(sampleRate, blockSize);
        thread = std::thread([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
        processor.setPlayHead(nullptr);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds(blockSize * 1000000 / static_cast<int>(sampleRate));
        auto next = std::chrono::steady_clock::now();

        while (!stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, 0.1f * std::sin(static_cast<float>(i) * 0.05f));
            processor.processBlock(buffer, midi);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    FlyvaneAudioProcessor& processor;
    flyvane::test::TestPlayHead playHead;
    std::atomic<bool> stop { false };
    std::thread thread;
};

double threadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The straightforward display: every tick repaints the whole window, which scales the artwork.
class PlainDisplay : public juce::Component, private juce::Timer
{
public:
    explicit PlainDisplay(FlyvaneAudioProcessor& p) : processor(p)
    {
        setSize(800, 500);
        startTimer(8);
    }

    void paint(juce::Graphics& g) override
    {
        pics::paintPlainPicture(g, getWidth(), getHeight(), processor.apvts.getRawParameterValue(angleID)->load(),
                                processor.engine().pass().position.load(),
                                juce::jmax(1, processor.engine().pass().length.load()));
    }

private:
    void timerCallback() override
    {
        repaint();
    }

    FlyvaneAudioProcessor& processor;
};

struct Load
{
    double cpuPercent;
    int distinctCounters;
};

Load measureMessageThread(juce::Component& window, FlyvaneAudioProcessor& processor, int seconds)
{
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);

    // Sample the pass counter from a timer, to show the ring was really moving.
    std::set<int> counters;
    struct Sampler : juce::Timer
    {
        std::function<void()> f;
        void timerCallback() override
        {
            f();
        }
    } sampler;
    sampler.f = [&] { counters.insert(processor.engine().pass().position.load()); };
    sampler.startTimer(50);

    const auto cpuBefore = threadCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(seconds * 1000);
    const auto cpu = threadCpuSeconds() - cpuBefore;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;

    sampler.stopTimer();
    window.removeFromDesktop();
    return { 100.0 * cpu / wall, static_cast<int>(counters.size()) };
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    {
        juce::ScopedJuceInitialiser_GUI gui;
        RecordingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        for (const auto* times : { &reporter.msPerIteration, &reporter.cpuMsPerIteration })
        {
            const auto& ms = *times;
            for (const auto percent : zooms)
            {
                const auto name = [percent](const char* benchmarkName)
                { return std::string(benchmarkName) + "/" + std::to_string(percent); };

                if (ms.count(name("BM_EditorPaint")) != 0 && ms.count(name("BM_PlainPaint")) != 0)
                    std::printf("%s at %d %%: full paint %.3f ms, with controls %.3f ms, one ring tick %.3f ms, "
                                "plain paint %.3f ms, plain / ours = %.1fx\n",
                                times == &reporter.msPerIteration ? "wall time" : "cpu time", percent,
                                ms.at(name("BM_EditorPaint")), ms.at(name("BM_EditorWindowPaint")),
                                ms.at(name("BM_RingTickPaint")), ms.at(name("BM_PlainPaint")),
                                ms.at(name("BM_PlainPaint")) / ms.at(name("BM_EditorPaint")));

                if (ms.count(name("BM_CourseViewTickPaint")) != 0 && ms.count(name("BM_RingTickPaint")) != 0)
                    std::printf("%s at %d %%: one tick of the view from above %.3f ms, %.1fx the stereo tick\n",
                                times == &reporter.msPerIteration ? "wall time" : "cpu time", percent,
                                ms.at(name("BM_CourseViewTickPaint")),
                                ms.at(name("BM_CourseViewTickPaint")) / ms.at(name("BM_RingTickPaint")));
            }
        }
        fixtureSlot().reset();
    }

    // A fresh connection to the display for the windows: one opened while the window manager was
    // still starting can lack the atoms that windows need.
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int seconds = 10;
    Load plain {}, stopped {};
    std::map<int, Load> ours;
    {
        FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
        AudioThread audio(processor, true);
        for (const auto percent : zooms)
        {
            std::unique_ptr<FlyvaneAudioProcessorEditor> editor(
                dynamic_cast<FlyvaneAudioProcessorEditor*>(processor.createEditor()));
            editor->setZoom(percent);
            ours[percent] = measureMessageThread(*editor, processor, seconds);
        }
        {
            PlainDisplay display(processor);
            plain = measureMessageThread(display, processor, seconds);
        }
    }
    {
        // With the transport stopped nothing moves: what is left is the cost of an open window.
        FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
        AudioThread audio(processor, false);
        std::unique_ptr<juce::Component> editor(processor.createEditor());
        stopped = measureMessageThread(*editor, processor, seconds);
    }

    for (const auto& [percent, load] : ours)
        std::printf("message thread over %d s with the ring moving, editor at %d %%: %.2f %% of one core (%d counter "
                    "values seen); plain full repaints at 100 %%: %.2f %% (%d), plain / ours = %.1fx "
                    "(target <= 5 %%)\n",
                    seconds, percent, load.cpuPercent, load.distinctCounters, plain.cpuPercent, plain.distinctCounters,
                    plain.cpuPercent / load.cpuPercent);
    std::printf("transport stopped, editor at 100 %%: %.2f %%\n", stopped.cpuPercent);

    benchmark::Shutdown();
    return 0;
}

// The plug-in's output pinned for a table of cases, so that a restructuring of the code keeps every
// sample: the factory presets, the start modes with both spaces and paths, every output layout, mono
// and stereo inputs, block sizes, rates, a stopped transport and changes between blocks. Each row's
// recording lies in data/<row>.bin: every 127th sample of each channel and the sums of all samples.
//
// Only what hosts reach is used: the processor, its buses, play head and blocks, the parameters by
// ID, and the factory presets.
//
//   FLYVANE_GOLDEN_WRITE=1 ctest --test-dir build -R Golden   # records every row again
//
// (or run build/tests/golden/golden_output_test with it). A renamed row leaves its old file behind,
// which EveryRecordingBelongsToARow reports: delete it.
//
// Record again only when the sound is meant to change, and say so in the commit.
//
// Binaural output runs its ear filters in AVX2 with FMA where the processor has them, as the
// machine that recorded the data did; elsewhere the binaural rows differ by up to about 1e-5.

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "Recording.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using flyvane::test::Recording;
using Set = juce::AudioChannelSet;
using Values = std::vector<std::pair<std::string, float>>;

constexpr int neverPlays = std::numeric_limits<int>::max();

struct Row
{
    std::string name;
    Set in = Set::stereo(), out = Set::stereo();
    int preset = -1; // a factory preset loaded first, by index
    std::string presetName;
    Values values; // plain values by parameter ID, set after the preset
    int block = 512;
    double rate = 48000.0;
    int playsFrom = 0; // the transport stands at the song's start until this frame
    double startPpq = 0.0;
    int beatsPerBar = 4; // quarter notes
    int changeAt = -1;   // the block holding this frame starts with `change` set
    Values change;
};

// 1/8 passes at 120 BPM: six passes in 1.5 s. Cue hears three notes.
constexpr double seconds = 1.5;
constexpr double bpm = 120.0;
constexpr double noteSeconds[] = { 0.08, 0.61, 1.13 };
constexpr int stride = 127;
constexpr int changeFrame = 71 * 512; // a block boundary for every block size used

// The factory presets in program order. Their names are fixed: sessions refer to them.
const char* const presetNames[] = { "Default",          "Jet Fly-By",      "Race Car Pass",      "Slow Drift",
                                    "Passing Train",    "Ping-Pong 1/8",   "Subtle Widener",     "Fly-By on Cue",
                                    "Doppler Siren",    "Distant Traffic", "Tremolo Sweep 1/16", "Bar Swell",
                                    "Half-Bar Swoop",   "Ambient Orbit",   "Whoosh on Cue",      "Close Buzz",
                                    "Dub Throw on Cue", "Overhead Jet",    "Binaural Ear Pass",  "8D Orbit Pad",
                                    "Far Pass" };

std::string identifierOf(const std::string& text)
{
    std::string id;

    for (const auto c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
            id += c;

    return id;
}

Row row(std::string name, Values values = {})
{
    Row r;
    r.name = std::move(name);
    r.values = std::move(values);
    return r;
}

Row placed(std::string name, const Set& in, const Set& out, Values values = {})
{
    auto r = row(std::move(name), std::move(values));
    r.in = in;
    r.out = out;
    return r;
}

Row withBlock(Row r, int block)
{
    r.name += "_Block" + std::to_string(block);
    r.block = block;
    return r;
}

Row atRate(Row r, double rate, const std::string& suffix)
{
    r.name += "_" + suffix;
    r.rate = rate;
    return r;
}

// Off the grid, in the second bar: Bars differs from Loop only where the song does not start on a
// pass's line.
Row fromMidBar(Row r)
{
    r.startPpq = 5.3;
    return r;
}

// Rows in groups, each group a test of its own.
struct Group
{
    std::string name;
    std::vector<Row> rows;
};

// Tests are listed by the group's name rather than its bytes.
void PrintTo(const Group& group, std::ostream* os)
{
    *os << group.name;
}

std::vector<Group> allGroups()
{
    std::vector<Group> groups;
    std::vector<Row>* rows = nullptr;
    const auto begin = [&](const char* name)
    {
        groups.push_back({ name, {} });
        rows = &groups.back().rows;
    };

    begin("FactoryPresets");

    for (int i = 0; i < static_cast<int>(std::size(presetNames)); ++i)
    {
        auto r = row((i < 10 ? "Preset0" : "Preset") + std::to_string(i) + "_" + identifierOf(presetNames[i]));
        r.preset = i;
        r.presetName = presetNames[i];
        rows->push_back(r);
    }

    begin("StartSpacePath");
    const char* const starts[] = { "Loop", "Bars", "Cue" };
    const char* const spaces[] = { "Stereo", "Binaural" };
    const char* const paths[] = { "Line", "Orbit" };

    for (int start = 0; start < 3; ++start)
        for (int space = 0; space < 2; ++space)
            for (int path = 0; path < 2; ++path)
                rows->push_back(row(std::string(starts[start]) + "_" + spaces[space] + "_" + paths[path],
                                    { { "start", static_cast<float>(start) },
                                      { "space", static_cast<float>(space) },
                                      { "path", static_cast<float>(path) } }));

    begin("OutputLayouts");
    const std::pair<const char*, Set> layouts[] = { { "Surround51", Set::create5point1() },
                                                    { "Surround71", Set::create7point1() },
                                                    { "Surround714", Set::create7point1point4() },
                                                    { "Ambix1", Set::ambisonic(1) },
                                                    { "Ambix2", Set::ambisonic(2) },
                                                    { "Ambix3", Set::ambisonic(3) } };

    for (const auto& [name, layout] : layouts)
    {
        rows->push_back(placed(std::string(name) + "_MonoIn", Set::mono(), layout));
        rows->push_back(placed(std::string(name) + "_StereoIn", Set::stereo(), layout));
    }

    const Values orbitHigh { { "path", 1.0f }, { "height", 40.0f } };
    rows->push_back(placed("Surround51_StereoIn_Orbit", Set::stereo(), Set::create5point1(), { { "path", 1.0f } }));
    rows->push_back(
        placed("Surround714_StereoIn_Orbit_Height40", Set::stereo(), Set::create7point1point4(), orbitHigh));
    rows->push_back(placed("Ambix1_MonoIn_Height60", Set::mono(), Set::ambisonic(1), { { "height", 60.0f } }));
    rows->push_back(placed("Ambix3_StereoIn_Orbit_Height40", Set::stereo(), Set::ambisonic(3), orbitHigh));

    rows->push_back(placed("Mono_Line", Set::mono(), Set::mono()));
    rows->push_back(placed("Mono_Orbit", Set::mono(), Set::mono(), { { "path", 1.0f } }));

    begin("Settings");
    rows->push_back(row("Pitch0", { { "pitch", 0.0f } }));
    rows->push_back(row("Pitch100", { { "pitch", 100.0f } }));
    rows->push_back(row("Verb0", { { "verb", 0.0f } }));
    rows->push_back(row("Verb100", { { "verb", 100.0f } }));
    rows->push_back(row("Distance4", { { "distance", 4.0f } }));
    rows->push_back(row("Angle200", { { "angle", 200.0f } }));
    rows->push_back(row("Vol0", { { "vol", 0.0f } }));
    rows->push_back(row("Input6_Mix60_OutputMinus3", { { "input", 6.0f }, { "mix", 60.0f }, { "output", -3.0f } }));
    rows->push_back(
        row("Binaural_Distance4_Height30", { { "space", 1.0f }, { "distance", 4.0f }, { "height", 30.0f } }));

    begin("BlockSizes");
    const auto barsMidway = fromMidBar(row("Bars_FromPpq5p3", { { "start", 1.0f } }));
    const std::vector<Row> representative {
        row("Loop_Stereo_Line"),
        row("Loop_Binaural_Line", { { "space", 1.0f } }),
        placed("Surround714_StereoIn", Set::stereo(), Set::create7point1point4()),
        placed("Ambix3_StereoIn", Set::stereo(), Set::ambisonic(3)),
        barsMidway,
        row("Cue_Stereo_Line", { { "start", 2.0f } }),
    };

    for (const auto& r : representative)
        for (const auto block : { 1, 64 })
            rows->push_back(withBlock(r, block));

    begin("SampleRates");
    for (const auto& r : { representative[0], representative[1] })
    {
        rows->push_back(atRate(r, 44100.0, "44k1"));
        rows->push_back(atRate(r, 96000.0, "96k"));
    }

    begin("TransportAndChanges");
    rows->push_back(barsMidway);
    auto threeFour = fromMidBar(row("Bars_OneBar_3of4_FromPpq5p3", { { "start", 1.0f }, { "speedBpm", 18.0f } }));
    threeFour.beatsPerBar = 3;
    rows->push_back(threeFour);

    auto stopped = row("Stopped_Stereo");
    stopped.playsFrom = neverPlays;
    rows->push_back(stopped);

    auto stoppedAmbix = placed("Stopped_Ambix1_StereoIn", Set::stereo(), Set::ambisonic(1));
    stoppedAmbix.playsFrom = neverPlays;
    rows->push_back(stoppedAmbix);

    auto startsLater = row("PlaysFromMidway_Stereo");
    startsLater.playsFrom = changeFrame;
    rows->push_back(startsLater);

    // Not Orbit to Binaural, whose switch may gain a fade.
    auto lineToOrbit = row("Change_LineToOrbit");
    lineToOrbit.changeAt = changeFrame;
    lineToOrbit.change = { { "path", 1.0f } };
    rows->push_back(lineToOrbit);

    auto moved = row("Change_Angle_Mix_Output");
    moved.changeAt = changeFrame;
    moved.change = { { "angle", 200.0f }, { "mix", 40.0f }, { "output", -6.0f } };
    rows->push_back(moved);

    return groups;
}

// Repeatable noise of our own, so that the input does not depend on a library's generator.
class Noise
{
public:
    explicit Noise(uint64_t seed) : state(seed) {}

    float next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(static_cast<double>(state >> 40) / static_cast<double>(1ULL << 23)) - 1.0f;
    }

private:
    uint64_t state;
};

// Two tones, noise, and a decaying burst every 0.37 s, on each side at other frequencies and times.
std::vector<float> inputChannel(int channel, double rate, int frames)
{
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double low = channel == 0 ? 220.0 : 330.0, high = channel == 0 ? 1375.0 : 2750.0;
    const auto burstOffset = channel == 0 ? 0.05 : 0.21;
    Noise noise(channel == 0 ? 0x5eedULL : 0xf1a5ULL);
    std::vector<float> samples(static_cast<size_t>(frames));

    for (int i = 0; i < frames; ++i)
    {
        const auto t = static_cast<double>(i) / rate;
        const auto sinceBurst = std::fmod(t + 0.37 - burstOffset, 0.37);
        const auto burst = sinceBurst < 0.03 ? 0.6 * std::exp(-sinceBurst / 0.006) : 0.0;
        const auto n = static_cast<double>(noise.next());
        samples[static_cast<size_t>(i)] = static_cast<float>(
            0.3 * std::sin(twoPi * low * t) + 0.12 * std::sin(twoPi * high * t + 0.5) + 0.06 * n + burst * n);
    }

    return samples;
}

// Renders a row through the processor as a host plays it, block by block, in place.
juce::AudioBuffer<float> render(const Row& r)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    flyvane::test::TestPlayHead playHead;

    auto layout = processor.getBusesLayout();
    layout.getChannelSet(true, 0) = r.in;
    layout.getChannelSet(false, 0) = r.out;
    const auto supported = processor.setBusesLayout(layout);
    EXPECT_TRUE(supported) << "the processor refused the row's layout";

    if (r.preset >= 0)
    {
        EXPECT_EQ(processor.getProgramName(r.preset), juce::String(r.presetName));
        processor.loadFactoryPreset(r.preset);
    }

    const auto set = [&processor](const Values& values)
    {
        for (const auto& [id, value] : values)
            flyvane::test::setParameter(processor, juce::String(id), value);
    };

    set(r.values);
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(r.rate, r.block);

    const auto frames = static_cast<int>(std::lround(seconds * r.rate));
    const auto ins = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> audio(juce::jmax(ins, processor.getTotalNumOutputChannels()), frames);
    audio.clear();

    for (int c = 0; c < ins; ++c)
    {
        const auto input = inputChannel(c, r.rate, frames);
        audio.copyFrom(c, 0, input.data(), frames);
    }

    std::vector<int> notes;

    for (const auto t : noteSeconds)
        notes.push_back(static_cast<int>(std::lround(t * r.rate)));

    playHead.bpm = bpm;
    playHead.timeSignature = juce::AudioPlayHead::TimeSignature { r.beatsPerBar, 4 };

    for (int first = 0; first < frames; first += r.block)
    {
        const auto count = juce::jmin(r.block, frames - first);

        if (r.changeAt >= first && r.changeAt < first + count)
            set(r.change);

        // A stopped transport stands where the song starts; from playsFrom on it runs from there.
        const auto playing = first >= r.playsFrom;
        const auto played = playing ? first - r.playsFrom : 0;
        const auto ppq = r.startPpq + static_cast<double>(played) / r.rate * bpm / 60.0;
        const auto bar = static_cast<double>(r.beatsPerBar);
        playHead.isPlaying = playing;
        playHead.ppqPosition = ppq;
        playHead.timeInSamples = static_cast<juce::int64>(std::lround(r.startPpq * 60.0 / bpm * r.rate)) + played;
        playHead.lastBarPpq = bar * std::floor(ppq / bar);

        juce::MidiBuffer midi;

        for (const auto note : notes)
            if (note >= first && note < first + count)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), note - first);

        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), first, count);
        processor.processBlock(block, midi);
    }

    audio.setSize(processor.getTotalNumOutputChannels(), frames, true);
    return audio;
}

juce::File fileOf(const std::string& name)
{
    return juce::File(FLYVANE_GOLDEN_DIR).getChildFile(name + ".bin");
}

// Every sample may move by 1e-6; the sums by what that allows them, and a hair for rounding.
constexpr double sampleTolerance = 1.0e-6;

bool sumsAgree(double recorded, double now, double allowed)
{
    return std::abs(now - recorded) <= allowed + 1.0e-12 * std::abs(recorded);
}

void expectSame(const Recording& recorded, const Recording& now)
{
    ASSERT_EQ(recorded.name, now.name) << "the file holds another row";
    ASSERT_TRUE(recorded.rate == now.rate && recorded.frames == now.frames && recorded.channels == now.channels &&
                recorded.stride == now.stride)
        << now.name << ": the row's rate, length or channels changed (recorded " << recorded.rate << " Hz, "
        << recorded.frames << " frames, " << recorded.channels << " channels; now " << now.rate << " Hz, " << now.frames
        << " frames, " << now.channels << " channels)";

    for (size_t c = 0; c < static_cast<size_t>(now.channels); ++c)
    {
        const auto& was = recorded.decimated[c];
        const auto& is = now.decimated[c];
        auto differing = 0;
        size_t firstDiffering = 0;

        for (size_t k = 0; k < is.size(); ++k)
            if (!(std::abs(static_cast<double>(is[k]) - static_cast<double>(was[k])) <= sampleTolerance))
                if (differing++ == 0)
                    firstDiffering = k;

        EXPECT_EQ(differing, 0) << std::setprecision(9) << now.name << ", channel " << c << ": " << differing << " of "
                                << is.size() << " kept samples differ; the first at sample "
                                << firstDiffering * static_cast<size_t>(now.stride) << ", recorded "
                                << was[firstDiffering] << ", now " << is[firstDiffering];

        const auto frames = static_cast<double>(now.frames);
        const auto magnitude = std::max(recorded.sumAbs[c], now.sumAbs[c]);
        EXPECT_TRUE(sumsAgree(recorded.sumAbs[c], now.sumAbs[c], frames * sampleTolerance))
            << std::setprecision(17) << now.name << ", channel " << c << ": the sum of magnitudes was "
            << recorded.sumAbs[c] << ", now " << now.sumAbs[c];
        EXPECT_TRUE(sumsAgree(recorded.sumSquares[c], now.sumSquares[c],
                              2.0 * sampleTolerance * magnitude + frames * sampleTolerance * sampleTolerance))
            << std::setprecision(17) << now.name << ", channel " << c << ": the sum of squares was "
            << recorded.sumSquares[c] << ", now " << now.sumSquares[c];
    }
}

bool recordsAgain()
{
    const auto* flag = std::getenv("FLYVANE_GOLDEN_WRITE");
    return flag != nullptr && std::string(flag) == "1";
}

void expectRecorded(const Row& r)
{
    const auto out = render(r);
    const auto now = Recording::of(r.name, static_cast<int>(r.rate), stride, out.getArrayOfReadPointers(),
                                   out.getNumChannels(), out.getNumSamples());
    const auto file = fileOf(r.name);

    for (size_t c = 0; c < now.sumSquares.size(); ++c)
    {
        ASSERT_TRUE(std::isfinite(now.sumSquares[c])) << r.name << ", channel " << c << ": not finite";
    }

    if (recordsAgain())
    {
        ASSERT_TRUE(flyvane::test::writeRecording(now, file)) << "could not write " << file.getFullPathName();
    }

    const auto [recorded, problem] = flyvane::test::readRecording(file);
    ASSERT_TRUE(problem.empty()) << r.name << ": " << problem
                                 << ". Record the rows with FLYVANE_GOLDEN_WRITE=1 on a build whose sound is right.";
    expectSame(recorded, now);
}

class GoldenOutput : public ::testing::TestWithParam<Group>
{
};

// A process per group rather than per row: each process makes the built-in HRTF set once.
TEST_P(GoldenOutput, IsTheRecordedOne)
{
    for (const auto& r : GetParam().rows)
        expectRecorded(r);
}

INSTANTIATE_TEST_SUITE_P(Rows, GoldenOutput, ::testing::ValuesIn(allGroups()),
                         [](const ::testing::TestParamInfo<Group>& group) { return group.param.name; });

// A file that does not hold what it should is reported as such, never taken for a recording.
TEST(GoldenFiles, DamagedOrMissingFilesAreReportedNotRead)
{
    const std::vector<float> samples(300, 0.25f);
    const float* const channels[] = { samples.data() };
    const auto rec = Recording::of("Probe", 48000, stride, channels, 1, 300);
    const juce::TemporaryFile temporary(".bin");
    const auto& file = temporary.getFile();
    const auto problemOf = [&file] { return flyvane::test::readRecording(file).second; };

    ASSERT_TRUE(flyvane::test::writeRecording(rec, file));
    const auto [back, none] = flyvane::test::readRecording(file);
    EXPECT_TRUE(none.empty()) << none;
    EXPECT_EQ(back.decimated, rec.decimated);
    EXPECT_EQ(back.sumSquares, rec.sumSquares);
    EXPECT_EQ(back.sumAbs, rec.sumAbs);

    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    auto flipped = data;
    static_cast<char*>(flipped.getData())[40] ^= 1;
    ASSERT_TRUE(file.replaceWithData(flipped.getData(), flipped.getSize()));
    EXPECT_NE(problemOf().find("damaged"), std::string::npos);

    ASSERT_TRUE(file.replaceWithData(data.getData(), data.getSize() - 5));
    EXPECT_NE(problemOf().find("damaged"), std::string::npos);

    ASSERT_TRUE(file.replaceWithText("not a recording"));
    EXPECT_NE(problemOf().find("damaged"), std::string::npos);

    ASSERT_TRUE(file.deleteFile());
    EXPECT_NE(problemOf().find("no recording"), std::string::npos);
}

// A row renamed or dropped leaves no recording behind that nothing checks.
TEST(GoldenFiles, EveryRecordingBelongsToARow)
{
    std::set<std::string> names;

    for (const auto& group : allGroups())
        for (const auto& r : group.rows)
            EXPECT_TRUE(names.insert(r.name).second) << "two rows named " << r.name;

    for (const auto& file : juce::File(FLYVANE_GOLDEN_DIR).findChildFiles(juce::File::findFiles, false, "*"))
        EXPECT_EQ(names.count(file.getFileNameWithoutExtension().toStdString()), 1u)
            << file.getFileName() << " is not the recording of any row";
}
} // namespace

// The pass placed in space, through the processor: the layouts it accepts, where the sound is heard
// from in Ambisonics and on speakers, the orbit's level, block sizes, and changes of space.

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "SamplingDecoder.h"
#include "TestPlayHead.h"
#include "course/Course.h"
#include "space/SpeakerLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;
using Signals = std::vector<std::vector<float>>;
using flyvane::test::PlainValues;

// The tests expect a pass synced to rowBar to last 2 s at 120 BPM (passFrames = 2.0 * rate) and a
// pass synced to rowQuarter to last 0.5 s; the windows and the cue timings below rely on both.
constexpr double rate = 48000.0;
constexpr int rowQuarter = 13, rowBar = 18;

// A processor on a given pair of main buses, playing from the song's start at 120 BPM.
struct Placed
{
    // The bus layout is set before the parameters. supported records whether setBusesLayout took
    // the pair, and each test asserts it before rendering.
    Placed(const Set& in, const Set& out, const PlainValues& values)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet(true, 0) = in;
        layout.getChannelSet(false, 0) = out;
        supported = processor.setBusesLayout(layout);
        processor.setPlayHead(&playHead);
        playHead.ppqPosition = 0.0;
        playHead.timeInSamples = 0;
        flyvane::test::setParameters(processor, values);
    }

    // Renders the input, the same in every input channel, in blocks of the given size; a change
    // of parameters may land before the block that holds frame changeAt.
    Signals render(const std::vector<float>& input, int blockSize, const PlainValues& change = {}, int changeAt = -1)
    {
        // Preparing on every call with the block size in use lets one Placed render more than
        // once.
        processor.prepareToPlay(rate, blockSize);
        const auto ins = processor.getTotalNumInputChannels();
        const auto outs = processor.getTotalNumOutputChannels();
        // processBlock works in place, so the buffer needs max(ins, outs) channels. A mono input
        // to third-order Ambisonics gives 16 channels, of which only channel 0 holds input.
        const auto channels = std::max(ins, outs);
        Signals result(static_cast<size_t>(outs), std::vector<float>(input.size()));
        juce::MidiBuffer midi;

        for (size_t first = 0; first < input.size(); first += static_cast<size_t>(blockSize))
        {
            // The last block may be short: 24000 frames in blocks of 512 are 46 full blocks (23552
            // frames) and one block of 448.
            const auto count = static_cast<int>(std::min(input.size() - first, static_cast<size_t>(blockSize)));

            // The change lands at the start of the block that holds changeAt, not at that frame.
            // With changeAt 48000 and blocks of 256, it is applied before the block that starts at
            // 47872.
            if (changeAt >= 0 && static_cast<int>(first) <= changeAt && changeAt < static_cast<int>(first) + count)
                flyvane::test::setParameters(processor, change);

            juce::AudioBuffer<float> buffer(channels, count);
            // Cleared so that output channels past the inputs carry nothing into processBlock.
            buffer.clear();

            for (int c = 0; c < ins; ++c)
                for (int i = 0; i < count; ++i)
                    buffer.setSample(c, i, input[first + static_cast<size_t>(i)]);

            // The position follows 120 BPM, two quarter notes a second: frame 24000 is 0.5 s, so
            // ppq is 1.0. timeInSamples is set alongside so the two agree.
            playHead.ppqPosition = static_cast<double>(first) / rate * 2.0;
            playHead.timeInSamples = static_cast<juce::int64>(first);
            processor.processBlock(buffer, midi);

            // Only the first outs channels are copied back.
            for (int c = 0; c < outs; ++c)
                for (int i = 0; i < count; ++i)
                    result[static_cast<size_t>(c)][first + static_cast<size_t>(i)] = buffer.getSample(c, i);
        }

        return result;
    }

    // The JUCE initialiser comes first, so it is built before the processor and torn down after
    // it. The play head is also declared before the processor, so it outlives the processor that
    // holds a pointer to it.
    juce::ScopedJuceInitialiser_GUI juce;
    flyvane::test::TestPlayHead playHead;
    FlyvaneAudioProcessor processor;
    // Stays false unless the constructor's setBusesLayout accepts the requested pair.
    bool supported = false;
};

std::vector<float> noise(int frames, float level = 0.25f)
{
    // A fixed seed gives the same noise on every call and every run. Samples fall in [-level,
    // level).
    juce::Random random(7);
    std::vector<float> samples(static_cast<size_t>(frames));

    for (auto& s : samples)
        s = level * (random.nextFloat() * 2.0f - 1.0f);

    return samples;
}

std::vector<float> sine(int frames, float level = 0.25f, double hz = 440.0)
{
    std::vector<float> samples(static_cast<size_t>(frames));

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * static_cast<float>(std::sin(2.0 * flyvane::test::pi * hz * static_cast<double>(i) / rate));

    return samples;
}

// The largest absolute difference between neighbouring samples in any channel over frames
// [max(from, 1), to). to must not pass the signals' length.
float largestStep(const Signals& signals, int from, int to)
{
    auto largest = 0.0f;

    for (const auto& s : signals)
        for (int i = std::max(from, 1); i < to; ++i)
            largest = std::max(largest, std::abs(s[static_cast<size_t>(i)] - s[static_cast<size_t>(i - 1)]));

    return largest;
}

// Wet only, no Doppler and no reverb: the source is heard where the course puts it, at once.
PlainValues still(float angle, float height, float path, float vol = 100.0f)
{
    // Speed is synced to rowBar, so a pass lasts the 2 s that the Ambisonic and speaker tests
    // measure over; vol defaults to 100.
    return { { angleID, angle }, { heightID, height },  { pathID, path },
             { pitchID, 0.0f },  { verbID, 0.0f },      { mixID, 100.0f },
             { volID, vol },     { speedSyncID, 1.0f }, { speedBpmID, static_cast<float>(rowBar) } };
}

TEST(SpaceLayouts, AcceptsAMonoOrStereoSourceInEverySurroundAndAmbisonicLayoutAndNothingElse)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    // The pair is only checked, never applied, so every check starts from the same layout that
    // getBusesLayout returns.
    const auto check = [&](const Set& in, const Set& out)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet(true, 0) = in;
        layout.getChannelSet(false, 0) = out;
        return processor.checkBusesLayoutSupported(layout);
    };

    for (const auto& in : { Set::mono(), Set::stereo() })
        for (const auto& out : { Set::create5point1(), Set::create7point1(), Set::create7point1point4(),
                                 Set::ambisonic(1), Set::ambisonic(2), Set::ambisonic(3) })
            EXPECT_TRUE(check(in, out)) << in.getDescription() << " to " << out.getDescription();

    EXPECT_TRUE(check(Set::mono(), Set::mono()));
    EXPECT_TRUE(check(Set::stereo(), Set::stereo()));

    // The refusals cover pairs whose channel counts differ, surround or Ambisonic inputs,
    // fourth-order Ambisonics, the SDDS 7.1 output and a 5.0 output.
    const std::pair<Set, Set> refused[] = {
        { Set::stereo(), Set::mono() },
        { Set::mono(), Set::stereo() },
        { Set::create5point0(), Set::create5point0() },
        { Set::create5point1(), Set::create5point1() },
        { Set::stereo(), Set::ambisonic(4) },
        { Set::stereo(), Set::create7point1SDDS() },
        { Set::stereo(), Set::create5point0() },
        { Set::ambisonic(1), Set::ambisonic(1) },
    };

    for (const auto& [in, out] : refused)
        EXPECT_FALSE(check(in, out)) << in.getDescription() << " to " << out.getDescription();
}

// With the transport stopped the wet signal is the dry one, laid out as the dry signal is: the
// input's pair in the front speakers (a mono input in both), or encoded at +-30 degrees in
// Ambisonics (AmbiX by hand: W 1, Y sin az, Z 0, X cos az), never the raw pair in W and Y.
TEST(SpaceStopped, TheWetIsTheDrySignalLaidOutAsTheDryOne)
{
    struct Case
    {
        const char* label;
        Set in, out;
        std::vector<float> relativeToFirst; // each channel's level against channel 0's
    };
    // Every input channel carries the same signal, so a pair at +30 and -30 degrees gives W = 1 +
    // 1 and X = 2 cos 30, which makes X cos 30 (about 0.866) of W. Y is sin 30 + sin(-30) = 0.
    const auto cos30 = static_cast<float>(std::cos(flyvane::test::pi / 6.0));
    // In JUCE's 5.1 and 7.1 orders, channels 0 and 1 are front left and right. Every other speaker
    // must stay at zero.
    const Case cases[] = {
        { "mono to 5.1", Set::mono(), Set::create5point1(), { 1, 1, 0, 0, 0, 0 } },
        { "stereo to 7.1", Set::stereo(), Set::create7point1(), { 1, 1, 0, 0, 0, 0, 0, 0 } },
        { "stereo to first order", Set::stereo(), Set::ambisonic(1), { 1, 0, 0, cos30 } },
        { "mono to first order", Set::mono(), Set::ambisonic(1), { 1, 0, 0, cos30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // An angle of 45 degrees shows that a stopped transport ignores the course: the front pair
        // and the +-30 encoding do not depend on it.
        auto values = still(45.0f, 0.0f, 0.0f);
        Placed placed(c.in, c.out, values);
        ASSERT_TRUE(placed.supported);
        placed.playHead.isPlaying = false;
        const auto out = placed.render(sine(4800, 0.01f), 512);
        ASSERT_EQ(out.size(), c.relativeToFirst.size());

        // Every 37th frame is checked against channel 0 scaled by its expected ratio, within 1e-6.
        for (size_t ch = 0; ch < out.size(); ++ch)
            for (size_t i = 0; i < out[ch].size(); i += 37)
                ASSERT_NEAR(out[ch][i], c.relativeToFirst[ch] * out[0][i], 1.0e-6f) << "channel " << ch;

        // Without this, a silent output would meet every ratio above.
        EXPECT_GT(std::abs(out[0][100]), 0.001f);
    }
}

TEST(SpaceStereo, HeightChangesNothingOnTheStereoLine)
{
    // Pitch and verb are raised so that Doppler and reverb run as well. A height of 70 against 0
    // must still give a stereo render that is identical sample for sample.
    auto values = still(30.0f, 0.0f, 0.0f, 40.0f);
    values[pitchID] = 80.0f;
    values[verbID] = 60.0f;
    Placed level(Set::stereo(), Set::stereo(), values);
    values[heightID] = 70.0f;
    Placed raised(Set::stereo(), Set::stereo(), values);
    const auto input = sine(48000);

    EXPECT_EQ(level.render(input, 512), raised.render(input, 512));
}

struct Heard
{
    // One course to check: the Ambisonic order, the path (above 0.5 an orbit, otherwise a line),
    // the starting angle and height, and the largest error allowed in degrees.
    int order;
    float path;
    float angle, height;
    double withinDegrees;
};

class SpaceAmbisonics : public ::testing::TestWithParam<Heard>
{
};

// The loudest direction of a sampling decoder follows the course over the second pass.
TEST_P(SpaceAmbisonics, TheLoudestDirectionFollowsTheCourse)
{
    const auto heard = GetParam();
    Placed placed(Set::mono(), Set::ambisonic(heard.order), still(heard.angle, heard.height, heard.path));
    ASSERT_TRUE(placed.supported);
    // At rowBar one pass is 96000 frames. Two passes are rendered and only the second is measured.
    const auto passFrames = static_cast<int>(2.0 * rate);
    const auto output = placed.render(noise(2 * passFrames), 512);
    // The test builds the course the processor is expected to follow, with the same 0.5 threshold
    // on path.
    const flyvane::Course course(heard.angle, 25.0, heard.height,
                                 heard.path > 0.5f ? flyvane::Path::orbit : flyvane::Path::line);
    const flyvane::test::SamplingDecoder decoder(heard.order);
    const int window = 1024;
    auto worst = 0.0;

    // Windows of 1024 frames every 4096 cover the second pass and skip 5% at each end: the first
    // window starts at 100800, and the last must end before 187200.
    for (int from = passFrames + passFrames / 20; from + window < 2 * passFrames - passFrames / 20; from += 4 * window)
    {
        // The window's centre as a fraction of the pass, shifted to [-0.5, 0.5). For from =
        // 100800, the centre 101312 is 5312 frames in, giving 0.0553 - 0.5 ≈ -0.445.
        const auto middle = static_cast<double>(from + window / 2 - passFrames) / passFrames - 0.5;
        const auto expected = course.positionAt(middle);
        // Only the worst error over all windows is kept, so a single stray window fails the case.
        worst = std::max(worst, decoder.loudest(output, from, from + window).degreesTo(expected));
    }

    EXPECT_LE(worst, heard.withinDegrees);
}

// Third order is held to 10 degrees and first order to 20 degrees.
INSTANTIATE_TEST_SUITE_P(Courses, SpaceAmbisonics,
                         ::testing::Values(Heard { 3, 0.0f, 0.0f, 0.0f, 10.0 }, Heard { 3, 0.0f, 45.0f, 30.0f, 10.0 },
                                           Heard { 3, 1.0f, 0.0f, 0.0f, 10.0 }, Heard { 3, 1.0f, 135.0f, 40.0f, 10.0 },
                                           Heard { 1, 0.0f, 0.0f, 0.0f, 20.0 },
                                           Heard { 1, 1.0f, 200.0f, 20.0f, 20.0 }));

// Sum of the squared samples of one channel over [from, to), in double.
double power(const Signals& s, int channel, int from, int to)
{
    auto sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += static_cast<double>(s[static_cast<size_t>(channel)][static_cast<size_t>(i)]) *
               s[static_cast<size_t>(channel)][static_cast<size_t>(i)];

    return sum;
}

// On speakers an orbit at constant level keeps the total power, and the speaker nearest the
// source is the loudest.
TEST(SpaceSpeakers, AnOrbitKeepsTheTotalPowerAndTheNearestSpeakerIsLoudest)
{
    const std::pair<Set, flyvane::SpeakerLayout> layouts[] = {
        { Set::create5point1(), flyvane::SpeakerLayout::fivePointOne() },
        { Set::create7point1(), flyvane::SpeakerLayout::sevenPointOne() },
        { Set::create7point1point4(), flyvane::SpeakerLayout::sevenPointOnePointFour() },
    };

    for (const auto& [set, speakers] : layouts)
    {
        SCOPED_TRACE(set.getDescription().toStdString());
        // Stereo into each layout, orbiting at zero height from angle 0.
        Placed placed(Set::stereo(), set, still(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(placed.supported);
        const auto passFrames = static_cast<int>(2.0 * rate);
        const auto output = placed.render(sine(2 * passFrames), 512);
        const flyvane::Course course(0.0, 25.0, 0.0, flyvane::Path::orbit);
        // 960 frames are 20 ms, so the second pass splits into exactly 100 windows.
        const int window = 960;
        auto lowest = 1.0e300, highest = 0.0;

        for (int from = passFrames; from + window <= 2 * passFrames; from += window)
        {
            auto total = 0.0, loudest = 0.0;
            auto loudestChannel = -1;

            for (int c = 0; c < speakers.size(); ++c)
            {
                const auto p = power(output, c, from, from + window);
                total += p;

                // A strict comparison, so on a tie the lower channel stays loudest.
                if (p > loudest)
                {
                    loudest = p;
                    loudestChannel = c;
                }
            }

            lowest = std::min(lowest, total);
            highest = std::max(highest, total);

            const auto source =
                course.positionAt(static_cast<double>(from + window / 2 - passFrames) / passFrames - 0.5);
            auto nearest = -1;
            auto nearestDegrees = 360.0;

            // Only channels whose role has a direction take part in finding the nearest speaker.
            for (int c = 0; c < speakers.size(); ++c)
                if (const auto d = flyvane::directionOf(speakers.role(c)); d && d->degreesTo(source) < nearestDegrees)
                {
                    nearestDegrees = d->degreesTo(source);
                    nearest = c;
                }

            // Halfway between two speakers either may win.
            const auto loudestDirection = flyvane::directionOf(speakers.role(loudestChannel));
            ASSERT_TRUE(loudestDirection.has_value());
            // The loudest speaker may be up to 4 degrees farther from the source than the nearest
            // one.
            EXPECT_LE(loudestDirection->degreesTo(source), nearestDegrees + 4.0) << "at frame " << from;
            EXPECT_NE(speakers.role(loudestChannel), flyvane::SpeakerRole::lowFrequency);
            static_cast<void>(nearest);
        }

        // The spread of total power across windows stays under 0.5 dB, which means highest over
        // lowest is below about 1.122.
        EXPECT_LT(10.0 * std::log10(highest / lowest), 0.5);
        // The low-frequency channel must be exactly silent over both passes.
        EXPECT_EQ(power(output, speakers.channelOf(flyvane::SpeakerRole::lowFrequency), 0, 2 * passFrames), 0.0);
    }
}

struct Setting
{
    // name becomes the instantiated test's name.
    const char* name;
    Set in, out;
    PlainValues values;
};

class SpaceBlocks : public ::testing::TestWithParam<Setting>
{
};

TEST_P(SpaceBlocks, BlockSizesChangeNoSample)
{
    const auto& setting = GetParam();
    auto values = setting.values;
    // Synced to rowQuarter, so the 24000-frame input (0.5 s) covers one pass.
    values[speedBpmID] = static_cast<float>(rowQuarter);
    const auto input = noise(24000);
    // Each size gets its own Placed, so no state carries over from another render. Sizes 64 and
    // 512 are compared against the one-frame render.
    Signals outputs[3];
    const int sizes[] = { 1, 64, 512 };

    for (int k = 0; k < 3; ++k)
    {
        Placed placed(setting.in, setting.out, values);
        ASSERT_TRUE(placed.supported);
        outputs[k] = placed.render(input, sizes[k]);
    }

    for (int k = 1; k < 3; ++k)
        for (size_t c = 0; c < outputs[0].size(); ++c)
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR(outputs[k][c][i], outputs[0][c][i], 1.0e-6f)
                    << "block " << sizes[k] << " channel " << c << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SpaceBlocks,
    ::testing::Values(Setting { "binaural",
                                Set::stereo(),
                                Set::stereo(),
                                { { spaceID, 1.0f }, { pitchID, 60.0f }, { verbID, 40.0f }, { distanceID, 10.0f } } },
                      Setting { "orbit", Set::stereo(), Set::stereo(), { { pathID, 1.0f }, { verbID, 40.0f } } },
                      Setting { "monoOrbit", Set::mono(), Set::mono(), { { pathID, 1.0f }, { pitchID, 30.0f } } },
                      Setting { "sevenOneFour",
                                Set::stereo(),
                                Set::create7point1point4(),
                                { { pitchID, 80.0f }, { verbID, 60.0f }, { heightID, 40.0f } } },
                      Setting { "ambisonicCue",
                                Set::mono(),
                                Set::ambisonic(3),
                                { { pathID, 1.0f }, { verbID, 30.0f }, { startID, 2.0f } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpaceOrbit, LoopsWithoutADipAtThePassBoundary)
{
    // A stereo orbit at angle 20, height 30 and vol 30 on a constant input, so any change of level
    // comes from the placement alone.
    Placed placed(Set::stereo(), Set::stereo(), still(20.0f, 30.0f, 1.0f, 30.0f));
    // 4.5 s of DC at 0.5. At 2 s per pass, the pass boundaries fall at frames 96000 and 192000.
    std::vector<float> dc(static_cast<size_t>(4.5 * rate), 0.5f);
    const auto output = placed.render(dc, 512);

    // Past the onset the level moves smoothly, through both pass boundaries.
    EXPECT_LT(largestStep(output, static_cast<int>(0.05 * rate), static_cast<int>(dc.size())), 2.0e-3f);
    // The first boundary must still sound above 0.1.
    EXPECT_GT(output[0][static_cast<size_t>(2.0 * rate)], 0.1f);
}

TEST(SpaceOrbit, ACueGivesOneTurnThatFadesInAndOut)
{
    auto values = still(0.0f, 0.0f, 1.0f, 30.0f);
    values[startID] = 2.0f;
    values[speedBpmID] = static_cast<float>(rowQuarter);
    Placed placed(Set::stereo(), Set::stereo(), values);
    // The processor is driven block by block here instead of through render, so that a note-on can
    // go in with the audio.
    placed.processor.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> heard;

    // 200 blocks of 512 are 102400 frames, which is enough for the cue and a whole pass after it.
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 512);

        midi.clear();

        if (block == 10)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 100);

        placed.playHead.ppqPosition = block * 512 / rate * 2.0;
        placed.processor.processBlock(buffer, midi);
        heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    }

    // The cue falls at frame 5220 (block 10, offset 100). At rowQuarter a pass is 24000 frames,
    // and the fade is 480 frames (10 ms).
    const auto cue = 10 * 512 + 100, pass = static_cast<int>(0.5 * rate), fade = static_cast<int>(0.01 * rate);
    const auto at = [&](int frame) { return std::abs(heard[static_cast<size_t>(frame)]); };

    EXPECT_EQ(at(cue - 1), 0.0f);
    // Rising through the fade-in: frame 5340 must be quieter than frame 5710, just past the fade.
    EXPECT_LT(at(cue + fade / 4), at(cue + fade + 10));
    EXPECT_GT(at(cue + pass / 2), 0.01f);
    // Falling through the fade-out: frame 29100 must be quieter than frame 28730.
    EXPECT_LT(at(cue + pass - fade / 4), at(cue + pass - fade - 10));
    // At frame 29230, ten frames after the pass ends, the output is silent again: one turn only.
    EXPECT_EQ(at(cue + pass + 10), 0.0f);
}

// Changing the space while a pass sounds fades one renderer out and the other in.
TEST(SpaceSwitch, ChangingTheSpaceOrThePathMidPassDoesNotClick)
{
    struct Case
    {
        const char* name;
        // The path both processors start on; only the switched one receives change.
        float path; // before the change
        PlainValues change;
    };

    // An orbit already plays in space, so switching the space then changes only the output.
    const Case cases[] = { { "Space", 0.0f, { { spaceID, 1.0f } } },
                           { "Path", 0.0f, { { pathID, 1.0f } } },
                           { "Orbit, then Space", 1.0f, { { spaceID, 1.0f } } } };

    for (const auto& [name, path, change] : cases)
    {
        SCOPED_TRACE(name);
        Placed steady(Set::stereo(), Set::stereo(), still(0.0f, 0.0f, path));
        Placed switched(Set::stereo(), Set::stereo(), still(0.0f, 0.0f, path));
        const auto input = sine(static_cast<int>(2.0 * rate));
        const auto at = static_cast<int>(rate);
        // The steady render gives the largest step a render without a switch makes. Frames before
        // 2000 are skipped so the onset does not set it.
        const auto reference = largestStep(steady.render(input, 256), 2000, static_cast<int>(input.size()));
        // The change goes in before the block of 256 that holds frame 48000, which starts at
        // 47872.
        const auto output = switched.render(input, 256, change, at);

        // From one block before the switch to 4000 frames after it, no step may exceed the steady
        // render's largest by more than 10%.
        EXPECT_LE(largestStep(output, at - 256, at + 4000), 1.1f * reference);
    }
}
} // namespace

/*
 * Tests FlyvaneAudioProcessor as a host drives it. prepareToPlay works out the pass length from
 * sync, note row, free time, tempo and sample rate, and puts the position back to 0. Parameter
 * values reach settings() even when set straight on the parameter. The play head's transport and
 * tempo move the pass block by block. Output matches PlainRendering sample for sample and stays
 * finite on bad rates, tempi and samples. The Engine fixture holds one processor, a test play head
 * and an empty MIDI buffer. fill gives seeded noise, so buffers compared against each other start
 * identical.
 */
#include "ParameterValues.h"
#include "PlainRendering.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using flyvane::test::setParameter;
using flyvane::test::TestPlayHead;

// Planted in input buffers by the bad-input test.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// For tests of the motion stage itself, which "pitch" and "verb" at 0 leave untouched.
void withoutPitchAndVerb(FlyvaneAudioProcessor& processor)
{
    setParameter(processor, pitchID, 0.0f);
    setParameter(processor, verbID, 0.0f);
}

// A deterministic test signal spanning a little beyond full scale.
void fill(juce::AudioBuffer<float>& buffer, int seed)
{
    // Seeded, so the same seed always gives the same samples, between -1.2 and 1.2; copies of one
    // filled buffer can then be compared exactly after processing.
    juce::Random random(seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, (random.nextFloat() * 2.0f - 1.0f) * 1.2f);
}

class Engine : public ::testing::Test
{
protected:
    // The MIDI buffer stays empty, so no note cues a pass in these tests.
    void process(juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock(buffer, midi);
    }

    // Two channels of the given seed's noise, processed in place and returned.
    juce::AudioBuffer<float> processNoise(int numSamples, int seed = 1)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        fill(buffer, seed);
        process(buffer);
        return buffer;
    }

    // Declared before the processor, so JUCE is set up before the processor is built and shut down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    TestPlayHead playHead;
    juce::MidiBuffer midi;
};

TEST_F(Engine, PreparationWorksOutThePassFromTheParameters)
{
    struct Case
    {
        double sampleRate;
        bool sync;
        int row;
        float speedFree;
        int expected;
    };
    // Free time in ms: 500 ms at 44.1 kHz is 22050 frames and 200 ms at 48 kHz is 9600. Synced at
    // the default 120 BPM, row 10 gives 11025, row 13 twice that, row 18 eight times and row 21
    // sixty-four times. Row 0's 918 is 11025 / 12 = 918.75 cut to a whole frame.
    const Case cases[] = {
        { 44100.0, true, 0, 1000.0f, 918 },     { 44100.0, true, 10, 1000.0f, 11025 },
        { 44100.0, true, 13, 1000.0f, 22050 },  { 44100.0, true, 18, 1000.0f, 88200 },
        { 44100.0, true, 21, 1000.0f, 705600 }, { 44100.0, false, 10, 500.0f, 22050 },
        { 48000.0, false, 10, 200.0f, 9600 },
    };

    for (const auto& c : cases)
    {
        setParameter(processor, speedSyncID, c.sync ? 1.0f : 0.0f);
        setParameter(processor, speedBpmID, static_cast<float>(c.row));
        setParameter(processor, speedFreeID, c.speedFree);
        // A left-over position, which the preparation must put back to 0.
        processor.engine().pass().position = 77;
        processor.prepareToPlay(c.sampleRate, 512);

        EXPECT_EQ(processor.engine().pass().length.load(), c.expected) << c.row << " " << c.speedFree;
        EXPECT_EQ(processor.engine().pass().position.load(), 0);
    }
}

TEST_F(Engine, PreparationTakesTheParametersAsTheyStandEvenWhenNoListenerWasTold)
{
    // A host may set a value without the change reaching any listener; the pass the preparation
    // works out still follows it (a free time of 1000 ms, the default).
    auto& sync = *processor.apvts.getParameter(speedSyncID);
    sync.setValue(0.0f);
    processor.prepareToPlay(44100.0, 512);
    EXPECT_EQ(processor.engine().pass().length.load(), 44100);
    EXPECT_FALSE(processor.settings().speedSync) << "the parameters are read as they stand";
}

TEST_F(Engine, ASecondPreparationRestartsThePassAtTheNewRateAndKeepsTheTempo)
{
    processor.setPlayHead(&playHead);
    playHead.bpm = 140.0;
    processor.prepareToPlay(44100.0, 512);
    // One playing block takes the play head's 140 BPM into the pass.
    processNoise(512);
    ASSERT_EQ(processor.engine().pass().bpm.load(), 140.0f);

    // The new rate's length is (60 / 140) * 0.5 * 96000 = 20571.4, truncated to 20571, and both
    // fades are re-rated to 96 kHz.
    processor.prepareToPlay(96000.0, 256);
    EXPECT_EQ(processor.engine().pass().bpm.load(), 140.0f);
    EXPECT_EQ(processor.engine().pass().position.load(), 0);
    EXPECT_EQ(processor.engine().pass().length.load(), static_cast<int>((60.0f / 140.0f) * 0.5f * 96000.0f));
    EXPECT_EQ(processor.engine().pass().fadeInLeft.sampleRate, 96000.0f);
    EXPECT_EQ(processor.engine().pass().fadeOutRight.sampleRate, 96000.0f);
}

TEST_F(Engine, EveryParameterReachesTheNextBlocksSettings)
{
    // Change nine values without telling any listener, then one through the host.
    const std::pair<juce::String, float> values[] = {
        { angleID, 200.0f }, { speedBpmID, 3.0f }, { speedFreeID, 4321.0f }, { speedSyncID, 0.0f }, { volID, 12.5f },
        { pitchID, 70.0f },  { verbID, 30.0f },    { inputID, -6.0f },       { mixID, 40.0f }
    };

    // setValue takes a normalised value, so each plain value goes through convertTo0to1 first.
    for (const auto& [id, value] : values)
    {
        auto& parameter = *processor.apvts.getParameter(id);
        parameter.setValue(parameter.convertTo0to1(value));
    }

    setParameter(processor, outputID, 3.0f);

    const auto settings = processor.settings();
    EXPECT_EQ(settings.angle, 200.0f);
    EXPECT_EQ(settings.noteValue, 3);
    EXPECT_EQ(settings.speedFree, 4321.0f);
    EXPECT_FALSE(settings.speedSync);
    EXPECT_EQ(settings.vol, 12.5f);
    EXPECT_EQ(settings.pitch, 70.0f);
    EXPECT_EQ(settings.verb, 30.0f);
    EXPECT_EQ(settings.input, -6.0f);
    EXPECT_EQ(settings.mix, 40.0f);
    // Output is in dB and went through normalisation, so it is compared within a few float steps
    // rather than exactly.
    EXPECT_FLOAT_EQ(settings.output, 3.0f);
}

TEST_F(Engine, MapsChoiceAndSwitchValuesBetweenStepsByTheParametersOwnRules)
{
    // A host's value between two choices takes the nearer one; a switch is on from half-way.
    auto& noteValue = *processor.apvts.getParameter(speedBpmID);
    // 10.4 lies nearer step 10 than step 11, so noteValue reads 10; a switch at exactly 0.5
    // already counts as on.
    noteValue.setValue(noteValue.convertTo0to1(10.4f));
    processor.apvts.getParameter(speedSyncID)->setValue(0.5f);
    EXPECT_EQ(processor.settings().noteValue, 10);
    EXPECT_TRUE(processor.settings().speedSync);
}

TEST_F(Engine, AStoppedTransportRestartsThePassOnEveryBlock)
{
    withoutPitchAndVerb(processor);
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(44100.0, 512);
    // One playing block advances the position by its 512 frames.
    processNoise(512);
    ASSERT_EQ(processor.engine().pass().position.load(), 512);

    playHead.isPlaying = false;

    // Each row changes the pass length even while stopped: at 120 BPM a beat is 0.5 s, hence the
    // 0.5 factor below, and the position is back at 0 after every block.
    for (const auto row : { 10, 13, 0 })
    {
        setParameter(processor, speedBpmID, static_cast<float>(row));
        const auto block = processNoise(300, row);
        EXPECT_EQ(processor.engine().pass().position.load(), 0);
        EXPECT_EQ(processor.engine().pass().length.load(),
                  static_cast<int>(0.5f * flyvane::noteValueAt(row).beats * 44100.0f));

        // No motion: the output is the two clippers of the input.
        juce::AudioBuffer<float> input(2, 300);
        fill(input, row);

        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(block.getSample(1, i), flyvane::softClip(flyvane::softClip(input.getSample(1, i), 0.0f), 0.0f));
    }
}

TEST_F(Engine, WithoutAPlayHeadTempoOrPositionTheTempoIs120)
{
    struct Case
    {
        bool attach, hasPosition;
        std::optional<double> bpm;
        bool moves;
    };
    // No play head, a play head without a position, and a position without a tempo. The first two
    // leave the preset 130 BPM and the position at 0; only the third falls back to 120 and
    // advances 512 frames.
    const Case cases[] = { { false, true, 140.0, false },
                           { true, false, 140.0, false },
                           { true, true, std::nullopt, true } };

    for (const auto& c : cases)
    {
        FlyvaneAudioProcessor p;
        TestPlayHead head;
        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;
        p.setPlayHead(c.attach ? &head : nullptr);
        // A tempo other than 120, so that keeping the old tempo and falling back can be told
        // apart.
        p.engine().pass().bpm = 130.0f;
        p.prepareToPlay(44100.0, 512);

        juce::AudioBuffer<float> buffer(2, 512);
        fill(buffer, 3);
        p.processBlock(buffer, midi);

        EXPECT_EQ(p.engine().pass().bpm.load(), c.moves ? 120.0f : 130.0f);
        EXPECT_EQ(p.engine().pass().position.load(), c.moves ? 512 : 0);
    }
}

TEST_F(Engine, ABlockOfNoSamplesChangesNothing)
{
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(44100.0, 512);
    processNoise(100);
    playHead.bpm = 150.0;

    // Empty blocks, playing or stopped, neither move the position from the 100 the first block
    // left nor take up the 150 BPM now on the play head.
    for (const auto playing : { true, false })
    {
        playHead.isPlaying = playing;
        juce::AudioBuffer<float> empty(2, 0);
        process(empty);
        EXPECT_EQ(processor.engine().pass().position.load(), 100);
        EXPECT_EQ(processor.engine().pass().bpm.load(), 120.0f);
    }
}

TEST_F(Engine, MixZeroIsTheDryPathAndMixHundredTheWetOne)
{
    withoutPitchAndVerb(processor);
    processor.setPlayHead(&playHead);
    // Vol at 0, which the expected wet signal below renders with levelGain's -32 argument.
    setParameter(processor, volID, 0.0f);

    for (const auto mix : { 0.0f, 100.0f })
    {
        setParameter(processor, mixID, mix);
        // Prepared again for each mix, so both runs start at position 0 on the same seed-9 noise.
        processor.prepareToPlay(44100.0, 1024);
        juce::AudioBuffer<float> input(2, 1024);
        fill(input, 9);
        auto output = input;
        process(output);

        for (int i = 0; i < 1024; ++i)
        {
            // The input stage at 0 dB is one softClip; the output stage applies a second.
            const auto dry = flyvane::softClip(input.getSample(0, i), 0.0f);
            // The even channel at 45 degrees: full side gain, the level law and the fade-in.
            const auto fadeIn = std::min(static_cast<float>(i) / 441.0f, 1.0f);
            // 441 frames is 10 ms at 44.1 kHz, and 11025 is the default pass length at that rate.
            const auto wet = fadeIn * (dry * flyvane::levelGain(i, 11025, -32.0f));

            // The dry path must match exactly; the wet one only within 1e-6, since its level gains
            // may differ in the last bit.
            if (mix == 0.0f)
                ASSERT_EQ(output.getSample(0, i), flyvane::softClip(dry, 0.0f)) << i;
            else
                ASSERT_NEAR(output.getSample(0, i), flyvane::softClip(wet, 0.0f), 1.0e-6f) << i;
        }
    }
}

TEST_F(Engine, InputAt12DecibelsClipsEverySampleFromAQuarterOfFullScale)
{
    setParameter(processor, inputID, 12.0f);
    // One 441-frame block holding a single full sine cycle.
    processor.prepareToPlay(44100.0, 441);
    juce::AudioBuffer<float> buffer(1, 441);

    for (int i = 0; i < 441; ++i)
        buffer.setSample(0, i, std::sin(juce::MathConstants<float>::twoPi * static_cast<float>(i) / 441.0f));

    const auto input = buffer;
    process(buffer);

    for (int i = 0; i < 441; ++i)
    {
        const auto x = input.getSample(0, i);

        // +12 dB multiplies by about 3.98, so a sample of at least 0.2512 (-12 dB) in size reaches
        // full scale and must come out at exactly ±1. Smaller samples must equal the two clippers
        // applied in turn.
        if (std::abs(x) >= 0.2512f)
            ASSERT_EQ(std::abs(buffer.getSample(0, i)), 1.0f) << x;
        else
            ASSERT_EQ(buffer.getSample(0, i), flyvane::softClip(flyvane::softClip(x, 12.0f), 0.0f)) << x;
    }
}

// Settings and transport changes between blocks of every size; the processor and the plain
// rendering must agree sample for sample.
TEST_F(Engine, OutputEqualsThePlainRenderingOfTheFormulas)
{
    struct Scenario
    {
        double sampleRate;
        int announced;
        float angle, vol, input, mix, output;
        int row;
        bool sync;
        float speedFree;
    };
    // The four scenarios vary rate, announced block size, every setting, sync and free time; pitch
    // and verb stay at 0 so only the motion stage is compared.
    const Scenario scenarios[] = {
        { 48000.0, 512, 45.0f, 50.0f, 0.0f, 100.0f, 0.0f, 10, true, 1000.0f },
        { 44100.0, 256, 180.0f, 0.0f, 6.0f, 70.0f, -3.0f, 0, true, 1000.0f },
        { 96000.0, 1024, 300.0f, 100.0f, -12.0f, 30.0f, 12.0f, 4, false, 250.0f },
        { 8000.0, 64, 269.5f, 25.0f, 12.0f, 50.0f, -12.0f, 2, true, 1000.0f },
    };
    // Sizes cycle through empty, single-frame and odd blocks, and blocks larger than every
    // announced size.
    const int sizes[] = { 512, 1, 7, 333, 0, 2048, 64, 4096, 100 };
    // Each tempo holds for 40 blocks, including unusable ones (0, -1, NaN, 1e9) and one just off
    // 120.
    const double tempi[] = { 120.0, 140.0, 120.004, 95.5, 0.0, -1.0, std::nan(""), 1.0e9, 120.0 };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE(s.sampleRate);
        FlyvaneAudioProcessor p;
        TestPlayHead head;
        p.setPlayHead(&head);

        const std::pair<juce::String, float> values[] = {
            { angleID, s.angle },
            { volID, s.vol },
            { inputID, s.input },
            { mixID, s.mix },
            { outputID, s.output },
            { speedBpmID, static_cast<float>(s.row) },
            { speedSyncID, s.sync ? 1.0f : 0.0f },
            { speedFreeID, s.speedFree },
            { pitchID, 0.0f },
            { verbID, 0.0f },
        };

        for (const auto& [id, value] : values)
            setParameter(p, id, value);

        p.prepareToPlay(s.sampleRate, s.announced);

        flyvane::test::PlainRendering plain;
        // The processor's settings are read back, so any rounding the parameters apply reaches
        // both sides alike; the row is passed as its beat count.
        plain.settings = { p.settings().angle,
                           p.settings().vol,
                           p.settings().input,
                           p.settings().mix,
                           p.settings().output,
                           p.settings().speedSync,
                           flyvane::noteValueAt(s.row).beats,
                           p.settings().speedFree };
        // 4096 is the largest block in sizes.
        plain.prepare(static_cast<float>(s.sampleRate), 2, 4096);

        auto largestDifference = 0.0f;

        for (int block = 0; block < 400; ++block)
        {
            const auto size = sizes[static_cast<size_t>(block) % std::size(sizes)];
            // The transport stops on every 37th block from block 5: blocks 5, 42, 79 and so on.
            head.isPlaying = (block % 37) != 5;
            head.bpm = tempi[static_cast<size_t>(block / 40) % std::size(tempi)];

            // Halfway through, vol and angle change on the processor, and the plain rendering is
            // given the same read-back values.
            if (block == 200)
            {
                setParameter(p, volID, 80.0f);
                setParameter(p, angleID, 100.0f);
                plain.settings.vol = p.settings().vol;
                plain.settings.angle = p.settings().angle;
            }

            juce::AudioBuffer<float> a(2, size);
            fill(a, block);
            auto b = a;
            p.processBlock(a, midi);
            // bpm always holds a value here, NaN included, so the plain rendering sees the same
            // raw tempo.
            plain.process(b, head.isPlaying, *head.bpm);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < size; ++i)
                {
                    const auto difference = std::abs(a.getSample(c, i) - b.getSample(c, i));
                    largestDifference = std::max(largestDifference, difference);
                }
            }

            // Pass position, length and tempo must match exactly after every block, not only the
            // audio.
            ASSERT_EQ(p.engine().pass().position.load(), plain.periodCounter) << block;
            ASSERT_EQ(p.engine().pass().length.load(), plain.periodSamples) << block;
            ASSERT_EQ(p.engine().pass().bpm.load(), plain.bpm) << block;
        }

        // The level gains come from a recurrence in double precision instead of a power of ten per
        // frame: they may differ in the last bit of a float, never by more.
        EXPECT_LE(largestDifference, 1.0e-6f);
    }
}

// Pass lengths that users reach every day, odd ones among them, whose half-pass lift the design
// keeps: the output is the plain rendering's, pass after pass, at the deepest level law.
TEST_F(Engine, OrdinaryPassLengthsGiveTheDesignsOutput)
{
    struct Case
    {
        int row;
        double tempo;
        int expectedLength;
        float angle;
    };
    // 1/64 T at 200 BPM, 1/16 at 140 BPM and 1/16 at 97 BPM, at 44.1 kHz.
    const Case cases[] = { { 0, 200.0, 551, 45.0f }, { 7, 140.0, 4725, 180.0f }, { 7, 97.0, 6819, 300.0f } };
    // No empty block here, so every block brings the loop closer to its frame count.
    const int sizes[] = { 512, 1, 7, 333, 2048, 64 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expectedLength);
        FlyvaneAudioProcessor p;
        TestPlayHead head;
        head.bpm = c.tempo;
        p.setPlayHead(&head);

        const std::pair<juce::String, float> values[] = { { angleID, c.angle },
                                                          { volID, 0.0f },
                                                          { mixID, 100.0f },
                                                          { speedSyncID, 1.0f },
                                                          { speedBpmID, static_cast<float>(c.row) },
                                                          { pitchID, 0.0f },
                                                          { verbID, 0.0f } };

        for (const auto& [id, value] : values)
            setParameter(p, id, value);

        // The tempo goes into the pass before preparing, because the length is checked right after
        // prepareToPlay, before any block reads the play head. At 200 BPM a beat is 0.3 s, and row
        // 0 gives 0.3 * 44100 / 24 = 551.25, so 551; row 7 at 97 BPM gives 6819.6, so 6819.
        p.engine().pass().bpm = static_cast<float>(c.tempo);
        p.prepareToPlay(44100.0, 512);
        ASSERT_EQ(p.engine().pass().length.load(), c.expectedLength);

        flyvane::test::PlainRendering plain;
        plain.settings = {
            p.settings().angle,    p.settings().vol, 0.0f, 100.0f, 0.0f, true, flyvane::noteValueAt(c.row).beats,
            p.settings().speedFree
        };
        // Same tempo for the plain rendering, so its periodSamples is worked out alike.
        plain.bpm = static_cast<float>(c.tempo);
        plain.prepare(44100.0f, 2, 4096);
        ASSERT_EQ(plain.periodSamples, c.expectedLength);

        auto largestDifference = 0.0f;
        auto frames = 0;

        // Runs until at least four whole passes of frames have gone through.
        for (int block = 0; frames < 4 * c.expectedLength; ++block)
        {
            const auto size = sizes[static_cast<size_t>(block) % std::size(sizes)];
            juce::AudioBuffer<float> a(2, size);
            fill(a, block);
            auto b = a;
            p.processBlock(a, midi);
            plain.process(b, true, c.tempo);
            frames += size;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    largestDifference = std::max(largestDifference, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
        }

        // The steady play-head tempo leaves the length as prepared.
        EXPECT_EQ(p.engine().pass().length.load(), c.expectedLength);
        EXPECT_LE(largestDifference, 1.0e-6f);
    }
}

TEST_F(Engine, BlocksLongerThanAnnouncedGiveTheSameOutputInSlices)
{
    // Both share one play head; one announces 100 frames and the other 20000, then both receive
    // the same blocks.
    FlyvaneAudioProcessor sliced, whole;
    TestPlayHead head;
    sliced.setPlayHead(&head);
    whole.setPlayHead(&head);
    sliced.prepareToPlay(44100.0, 100);
    whole.prepareToPlay(44100.0, 20000);

    // Every size but 99 exceeds the 100 frames the sliced processor announced.
    for (const auto size : { 20000, 12345, 101, 99 })
    {
        juce::AudioBuffer<float> a(2, size);
        fill(a, size);
        auto b = a;
        sliced.processBlock(a, midi);
        whole.processBlock(b, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << size << " " << c << " " << i;
    }

    // After all four blocks, both passes have reached the same position.
    EXPECT_EQ(sliced.engine().pass().position.load(), whole.engine().pass().position.load());
}

TEST_F(Engine, AnUnusableSampleRateKeepsTheLastUsableOne)
{
    // Zero, negative, NaN, infinite and vanishingly small rates.
    for (const auto rate : { 0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1.0e-60 })
    {
        FlyvaneAudioProcessor p;
        p.prepareToPlay(rate, 512);
        // A processor never given a usable rate runs at 44.1 kHz.
        EXPECT_EQ(p.engine().sampleRate(), 44100.0f) << rate;

        p.prepareToPlay(48000.0, 512);
        p.prepareToPlay(rate, 512);
        EXPECT_EQ(p.engine().sampleRate(), 48000.0f) << rate;
        // 12000 frames is the default pass at 48 kHz, a quarter second, as 11025 is at 44.1 kHz.
        EXPECT_EQ(p.engine().pass().length.load(), 12000);
    }
}

// Nothing crashes, and every output sample is finite unless its input was NaN (an infinite
// input clips to full scale).
TEST_F(Engine, BadInputGivesFiniteOutputWhereverTheInputIsFinite)
{
    const double tempi[] = {
        0.0,   -1.0,    std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        1.0e9, 1.0e-30, 120.0
    };
    // Includes 1 Hz, and rates the preparation must refuse.
    const double rates[] = { 1.0, 8000.0, 768000.0, 0.0, -1.0 };
    const int sizes[] = { 1, 7, 4096, 65536 };

    // Unprepared runs call processBlock without any prepareToPlay, so that path must also stay
    // finite.
    for (const auto prepared : { false, true })
    {
        for (const auto rate : rates)
        {
            FlyvaneAudioProcessor p;
            TestPlayHead head;
            p.setPlayHead(&head);

            if (prepared)
                p.prepareToPlay(rate, 512);

            for (const auto tempo : tempi)
            {
                head.bpm = tempo;

                for (const auto size : sizes)
                {
                    SCOPED_TRACE(testing::Message() << "rate " << rate << ", tempo " << tempo << ", " << size);
                    juce::AudioBuffer<float> buffer(2, size);
                    fill(buffer, size);
                    // A NaN in mid channel 0, and +inf and -inf in channel 1, the last at its
                    // final frame.
                    buffer.setSample(0, size / 2, nan);
                    buffer.setSample(1, size / 3, inf);
                    buffer.setSample(1, size - 1, -inf);
                    const auto input = buffer;

                    p.processBlock(buffer, midi);

                    for (int c = 0; c < 2; ++c)
                    {
                        for (int i = 0; i < size; ++i)
                        {
                            // NaN samples are exempt from the check; infinite ones must come out
                            // finite.
                            if (!std::isnan(input.getSample(c, i)))
                            {
                                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << c << " " << i;
                            }
                        }
                    }

                    EXPECT_TRUE(std::isnan(buffer.getSample(0, size / 2))) << "a NaN passes through";
                    // Whatever the rate or tempo, the pass keeps a length above one frame and a
                    // finite, positive tempo.
                    EXPECT_GT(p.engine().pass().length.load(), 1);
                    EXPECT_TRUE(std::isfinite(p.engine().pass().bpm.load()) && p.engine().pass().bpm.load() > 0.0f);
                }
            }
        }
    }
}

TEST_F(Engine, ABufferWithMoreChannelsThanTheLayoutLeavesTheExtraOnesAlone)
{
    processor.prepareToPlay(44100.0, 512);
    // Four channels: only the last is checked, and it must come out bit for bit as it went in.
    juce::AudioBuffer<float> buffer(4, 256);
    fill(buffer, 4);
    const auto input = buffer;
    process(buffer);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(buffer.getSample(3, i), input.getSample(3, i));
}
} // namespace

// Pitch and Verb through the processor, as a host plays it: the Doppler against the model of a
// source on a straight course, clicks, the reverb as a distance cue, its tail, the transport,
// and the plain engine at 0 and 0.

#include "OutputFaults.h"
#include "ParameterValues.h"
#include "PlainRendering.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"
#include "stereo/StereoRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using flyvane::test::setParameters;
using flyvane::test::TestPlayHead;

constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * 3.141592653589793;

using Settings = flyvane::test::PlainValues;

// Everything wet, full level at the pass ends unless a test says otherwise, free-running passes.
Settings wetPasses(float passMs, float pitch, float verb)
{
    return { { mixID, 100.0f },       { volID, 100.0f },  { angleID, 45.0f }, { speedSyncID, 0.0f },
             { speedFreeID, passMs }, { pitchID, pitch }, { verbID, verb } };
}

juce::AudioBuffer<float> sine(double hz, float level, int numSamples, int numChannels = 2, double phase = 0.0)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(c, i, level * static_cast<float>(std::sin(twoPi * hz * i / rate + phase)));

    return buffer;
}

// Plays a buffer through the processor in blocks, with a hook before each block.
void play(FlyvaneAudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize = 512,
          const std::function<void(int start)>& beforeBlock = {})
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        if (beforeBlock)
            beforeBlock(start);

        const auto n = std::min(blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view(audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock(view, midi);
    }
}

double energy(const juce::AudioBuffer<float>& audio, int from, int to)
{
    auto sum = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = std::max(from, 0); i < std::min(to, audio.getNumSamples()); ++i)
            sum += static_cast<double>(audio.getSample(c, i)) * audio.getSample(c, i);

    return sum;
}

class StereoRenderer : public ::testing::Test
{
protected:
    std::unique_ptr<FlyvaneAudioProcessor> makeProcessor(const Settings& settings, int numChannels = 2)
    {
        auto processor = std::make_unique<FlyvaneAudioProcessor>();

        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::mono());
            processor->setBusesLayout(layout);
        }

        processor->setPlayHead(&playHead);
        setParameters(*processor, settings);
        processor->prepareToPlay(rate, 512);
        return processor;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TestPlayHead playHead;
};

// The emission-time law, solved here by bisection rather than by the engine's closed form: the
// sound heard at pass position u (from -1/2 to 1/2, in passes) left the source at s, where
// u - s = beta (sqrt(d0^2 + s^2) - d0) with d0 = 1/4 of the course, which the source covers once
// per pass at beta times the speed of sound. Returns the delay u - s in seconds.
double emissionDelaySeconds(double u, double passSeconds, double beta)
{
    // u - s - beta (r(s) - d0) falls as s grows; it is positive a pass before u and not above 0 at u.
    auto early = u - 1.0, late = u;

    for (int step = 0; step < 200; ++step)
    {
        const auto s = 0.5 * (early + late);
        (u - s - beta * (std::sqrt(0.0625 + s * s) - 0.25) > 0.0 ? early : late) = s;
    }

    return (u - 0.5 * (early + late)) * passSeconds;
}

struct Measured
{
    double hz, from, to; // the frequency between the first and last rising zero crossing, in samples
};

// Frequency of a signal over a window, from its rising zero crossings, placed between samples.
Measured measuredFrequency(const juce::AudioBuffer<float>& audio, int from, int to)
{
    std::vector<double> crossings;

    for (int i = from; i < to; ++i)
    {
        const auto a = audio.getSample(0, i - 1) + audio.getSample(1, i - 1);
        const auto b = audio.getSample(0, i) + audio.getSample(1, i);

        if (a < 0.0f && b >= 0.0f)
            crossings.push_back(i - 1 + a / (a - b));
    }

    return { (static_cast<double>(crossings.size()) - 1.0) * rate / (crossings.back() - crossings.front()),
             crossings.front(), crossings.back() };
}

double semitones(double ratio)
{
    return 12.0 * std::log2(ratio);
}

// A steady 1 kHz sine through passes of 2 s: at "pitch" 100 the source flies at 30 % of the speed
// of sound, at 50 at 15 %. What is heard is what the source sent a travel time earlier, so the
// rise on the approach is larger than the fall on the departure.
TEST_F(StereoRenderer, TheDopplerFollowsTheSourceAsHeardAtTheTimeItSentTheSound)
{
    struct Case
    {
        float pitch;
        double beta;
        double startAbove, endFrom, endTo; // semitones near the pass start and end
    };
    const Case cases[] = { { 100.0f, 0.3, 5.0, -4.5, -3.7 }, { 50.0f, 0.15, 2.3, -2.3, -1.9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        const auto processor = makeProcessor(wetPasses(2000.0f, c.pitch, 0.0f));
        auto audio = sine(1000.0, 0.25f, static_cast<int>(4.0 * rate));
        play(*processor, audio);

        // The second pass, clear of the transport's start; windows of 20 ms.
        const auto length = 2.0 * rate;
        const auto window = static_cast<int>(0.02 * rate);
        const auto heard = [&](double u)
        {
            const auto centre = static_cast<int>(length + (u + 0.5) * length);
            return measuredFrequency(audio, centre - window / 2, centre + window / 2);
        };

        for (const auto u : { -0.45, -0.4, -0.3, -0.2, -0.1, -0.03, 0.03, 0.1, 0.2, 0.3, 0.4, 0.45 })
        {
            // Between the crossings the law's delay grows by as much as the heard cycles fall behind.
            const auto m = heard(u);
            const auto positionOf = [&](double sample) { return sample / length - 1.5; };
            const auto delayGrowth = emissionDelaySeconds(positionOf(m.to), 2.0, c.beta) -
                                     emissionDelaySeconds(positionOf(m.from), 2.0, c.beta);
            const auto lawRatio = 1.0 - delayGrowth * rate / (m.to - m.from);
            const auto measured = m.hz / 1000.0;

            EXPECT_NEAR(measured, lawRatio, 0.005 * lawRatio) << "at " << u;
            EXPECT_EQ(measured > 1.0, u < 0.0) << "at " << u;
        }

        EXPECT_GT(semitones(heard(-0.45).hz / 1000.0), c.startAbove);
        EXPECT_GT(semitones(heard(0.45).hz / 1000.0), c.endFrom);
        EXPECT_LT(semitones(heard(0.45).hz / 1000.0), c.endTo);

        // Through mid-pass the delay vanishes: the wet sound lines up with the dry sine.
        const auto mid = static_cast<int>(1.5 * length);
        EXPECT_NEAR(emissionDelaySeconds(0.0, 2.0, c.beta), 0.0, 1.0e-12);
        const auto dry = sine(1000.0, 0.25f, mid + 1);
        const auto expected = flyvane::softClip(flyvane::softClip(dry.getSample(0, mid), 0.0f), 0.0f);
        EXPECT_NEAR(audio.getSample(0, mid), expected, 1.0e-3f);
    }
}

// A quiet sine through every setting, with the pass length changing between passes: no step
// between adjacent samples comes near what a sine of the output's level at the highest Doppler
// frequency could make. A click at a pass boundary would be a step of about the sine's level.
TEST_F(StereoRenderer, NoSettingClicksWhereThePassesMeetOrTheDelayJumps)
{
    struct Case
    {
        float pitch, verb, vol;
        int numChannels;
    };
    const Case cases[] = { { 0, 0, 0, 2 },    { 50, 0, 0, 2 },  { 100, 0, 0, 2 },   { 0, 50, 0, 2 },
                           { 0, 100, 50, 2 }, { 50, 50, 0, 2 }, { 100, 100, 0, 2 }, { 100, 100, 100, 2 },
                           { 100, 0, 0, 1 },  { 50, 100, 0, 1 } };
    constexpr double hz = 220.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", verb " << c.verb << ", vol " << c.vol << ", "
                                        << c.numChannels << " channels");
        auto settings = wetPasses(600.0f, c.pitch, c.verb);
        settings[volID] = c.vol;
        const auto processor = makeProcessor(settings, c.numChannels);
        // At its peak when the transport starts, as if it had been playing all along.
        auto audio = sine(hz, 0.03f, static_cast<int>(3.0 * rate), c.numChannels, twoPi / 4.0);

        // Longer, then shorter passes: the delay curve jumps where each new length starts.
        play(*processor, audio, 512,
             [&](int start)
             {
                 if (start == 512 * 100)
                     setParameters(*processor, { { speedFreeID, 1700.0f } });
                 else if (start == 512 * 200)
                     setParameters(*processor, { { speedFreeID, 300.0f } });
             });

        auto peak = 0.0f, step = 0.0f;

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            for (int i = 1; i < audio.getNumSamples(); ++i)
            {
                peak = std::max(peak, std::abs(audio.getSample(ch, i)));
                step = std::max(step, std::abs(audio.getSample(ch, i) - audio.getSample(ch, i - 1)));
            }
        }

        const auto highest = hz * 1.39 * 1.1; // the Doppler's top (+5.7 semitones), and a knob's bend on it
        EXPECT_LT(step, 1.5 * peak * twoPi * highest / rate) << "peak " << peak;
        EXPECT_GT(peak, 0.0f);
    }
}

// The knobs jump between 0 and 100 every few blocks while passes play: their glides keep the
// output as smooth as a still setting.
TEST_F(StereoRenderer, AutomatingPitchAndVerbDuringAPassDoesNotClick)
{
    constexpr double hz = 220.0;
    const auto processor = makeProcessor(wetPasses(1500.0f, 0.0f, 0.0f));
    auto audio = sine(hz, 0.03f, static_cast<int>(4.0 * rate));

    play(*processor, audio, 256,
         [&](int start)
         {
             const auto block = start / 256;
             setParameters(*processor, { { pitchID, (block / 7) % 2 == 0 ? 100.0f : 0.0f },
                                         { verbID, (block / 5) % 2 == 0 ? 0.0f : 100.0f } });
         });

    auto peak = 0.0f, step = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 1; i < audio.getNumSamples(); ++i)
        {
            peak = std::max(peak, std::abs(audio.getSample(ch, i)));
            step = std::max(step, std::abs(audio.getSample(ch, i) - audio.getSample(ch, i - 1)));
        }
    }

    EXPECT_LT(step, 1.5 * peak * twoPi * hz * 1.39 * 1.1 / rate) << "peak " << peak;
}

// One click of input at a chosen point of a long pass, "pitch" 0 so the direct sound stays
// where it was played: the direct part is what is heard within a few milliseconds, the
// reverberant part what follows from 40 ms on.
struct Reflections
{
    double direct = 0.0, reverberant = 0.0;
};

class ReverbCues : public StereoRenderer
{
protected:
    Reflections clickAt(double passPosition, float verb, float vol = 50.0f)
    {
        auto settings = wetPasses(4000.0f, 0.0f, verb);
        settings[volID] = vol;
        const auto processor = makeProcessor(settings);
        const auto at = static_cast<int>((passPosition + 0.5) * 4.0 * rate);
        juce::AudioBuffer<float> audio(2, at + static_cast<int>(2.0 * rate));
        audio.clear();
        audio.setSample(0, at, 0.5f);
        audio.setSample(1, at, 0.5f);
        play(*processor, audio);

        const auto ms = rate / 1000.0;
        return { energy(audio, at - static_cast<int>(ms), at + static_cast<int>(5.0 * ms)),
                 energy(audio, at + static_cast<int>(40.0 * ms), audio.getNumSamples()) };
    }
};

TEST_F(ReverbCues, TheReverberantEnergyGrowsWithVerbFromNothingAtZero)
{
    auto previous = -1.0;

    for (const auto verb : { 0.0f, 10.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        const auto heard = clickAt(0.0, verb);

        if (verb == 0.0f)
        {
            EXPECT_EQ(heard.reverberant, 0.0);
        }

        EXPECT_GT(heard.reverberant, previous) << verb;
        previous = heard.reverberant;
    }
}

TEST_F(ReverbCues, TheDirectToReverberantRatioFallsFromMidPassToThePassEnds)
{
    const auto ratioDb = [](const Reflections& r) { return 10.0 * std::log10(r.direct / r.reverberant); };

    for (const auto verb : { 25.0f, 100.0f })
    {
        const auto mid = ratioDb(clickAt(0.0, verb));

        for (const auto end : { -0.45, 0.45 })
            EXPECT_LT(ratioDb(clickAt(end, verb)), mid - 10.0) << "verb " << verb << ", at " << end;
    }

    // Even with no level law at the ends, the constant send and the air keep the cue.
    EXPECT_LT(ratioDb(clickAt(0.45, 100.0f, 100.0f)), ratioDb(clickAt(0.0, 100.0f, 100.0f)));
}

// A small click, so that the clippers stay linear, heard on the side that is full: at the pass
// ends the air's one-pole has closed towards 3 kHz (at "verb" 100), and a one-pole with
// coefficient a keeps a / (2 - a) of a click's energy. Nothing of the reverb arrives this early.
TEST_F(ReverbCues, TheAirClosesWithDistanceTowardsItsFarCutoff)
{
    const auto directEnergy = [this](double passPosition)
    {
        auto settings = wetPasses(4000.0f, 0.0f, 100.0f);
        const auto processor = makeProcessor(settings);
        const auto at = static_cast<int>((passPosition + 0.5) * 4.0 * rate);
        juce::AudioBuffer<float> audio(2, at + 1000);
        audio.clear();
        audio.setSample(1, at, 0.01f);
        play(*processor, audio);

        auto sum = 0.0;
        for (int i = at; i < at + static_cast<int>(0.005 * rate); ++i)
            sum += static_cast<double>(audio.getSample(1, i)) * audio.getSample(1, i);

        return sum;
    };

    const auto mid = directEnergy(0.001);

    for (const auto u : { 0.2, 0.35, 0.49 })
    {
        const auto farness = (std::sqrt(0.0625 + u * u) - 0.25) / (std::sqrt(0.0625 + 0.25) - 0.25);
        const auto a = 1.0 - farness * std::exp(-twoPi * 3000.0 / rate);
        EXPECT_NEAR(directEnergy(u) / mid, a / (2.0 - a), 0.02 * a / (2.0 - a)) << "at " << u;
    }
}

// Noise, then silence through passes of 8 bars at 40 BPM, whose ends hold the longest delay:
// the output falls 90 dB below its peak within the reported tail, with no denormal on the way.
TEST_F(StereoRenderer, TheTailFallsBelowMinus90dBWithinTheReportedTailLength)
{
    playHead.bpm = 40.0;
    auto settings = wetPasses(1000.0f, 100.0f, 100.0f);
    settings[speedSyncID] = 1.0f;
    settings[speedBpmID] = 21.0f;
    const auto processor = makeProcessor(settings);

    // The first pass is timed by the tempo the engine held when preparing.
    processor->engine().pass().bpm = 40.0f;
    processor->prepareToPlay(rate, 512);

    const auto burst = static_cast<int>(0.5 * rate);
    const auto tail = static_cast<int>(processor->getTailLengthSeconds() * rate);
    juce::AudioBuffer<float> audio(2, burst + tail + static_cast<int>(rate));
    audio.clear();
    juce::Random random(3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < burst; ++i)
            audio.setSample(c, i, random.nextFloat() - 0.5f);

    play(*processor, audio);

    auto peak = 0.0f, after = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto s = std::abs(audio.getSample(c, i));
            (i < burst + tail ? peak : after) = std::max(i < burst + tail ? peak : after, s);
        }
    }

    // The burst comes out late: near two seconds at the start of such a pass.
    EXPECT_LT(energy(audio, 0, static_cast<int>(1.5 * rate)), 1.0e-6 * energy(audio, 0, audio.getNumSamples()));
    EXPECT_LT(20.0 * std::log10(after / peak), -90.0) << after << " after a peak of " << peak;
    flyvane::test::OutputFaults faults;
    faults.check(audio);
    EXPECT_EQ(faults.denormal, 0);
}

TEST_F(StereoRenderer, WhenTheTransportStopsTheReverbRingsOutOverTheDrySignal)
{
    const auto processor = makeProcessor(wetPasses(500.0f, 0.0f, 100.0f));
    auto audio = sine(300.0, 0.3f, static_cast<int>(1.0 * rate));
    play(*processor, audio);

    playHead.isPlaying = false;
    juce::AudioBuffer<float> stopped(2, static_cast<int>(1.0 * rate));
    stopped.clear();
    play(*processor, stopped);

    // Silence in, a tail out that dies away rather than being cut.
    const auto first = energy(stopped, 0, static_cast<int>(0.1 * rate));
    const auto later = energy(stopped, static_cast<int>(0.5 * rate), static_cast<int>(0.6 * rate));
    EXPECT_GT(first, 1.0e-3);
    EXPECT_GT(later, 0.0);
    EXPECT_LT(later, first);
    EXPECT_EQ(processor->engine().pass().position.load(), 0) << "and the pass still restarts on every block";
}

// Loud noise plays with the longest delays, the transport stops and starts again on silence:
// nothing of the noise comes back.
TEST_F(StereoRenderer, WhenTheTransportStartsNoStaleAudioIsHeard)
{
    const auto processor = makeProcessor(wetPasses(10000.0f, 100.0f, 0.0f));
    juce::AudioBuffer<float> noise(2, static_cast<int>(3.0 * rate));
    juce::Random random(5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, random.nextFloat() - 0.5f);

    play(*processor, noise);

    playHead.isPlaying = false;
    juce::AudioBuffer<float> silence(2, 4096);
    silence.clear();
    play(*processor, silence);

    playHead.isPlaying = true;
    juce::AudioBuffer<float> restarted(2, static_cast<int>(3.0 * rate));
    restarted.clear();
    play(*processor, restarted);

    EXPECT_EQ(energy(restarted, 0, restarted.getNumSamples()), 0.0);
}

// The plain engine's formulas, written out: at 0 and 0 the processor gives the same samples,
// from the start and, bit for bit, once the knobs come back to 0 and the reverb has rung out.
TEST_F(StereoRenderer, AtPitchAndVerbZeroTheOutputIsThePlainEnginesSampleForSample)
{
    auto settings = wetPasses(700.0f, 0.0f, 0.0f);
    settings[volID] = 20.0f;
    settings[mixID] = 80.0f;
    const auto still = makeProcessor(settings);
    const auto moved = makeProcessor(settings);

    flyvane::test::PlainRendering plain;
    plain.settings.vol = 20.0f;
    plain.settings.mix = 80.0f;
    plain.settings.sync = false;
    plain.settings.speedFree = 700.0f;
    plain.prepare(static_cast<float>(rate), 2, 512);

    const auto seconds = 10;
    auto stillAudio = sine(330.0, 0.4f, seconds * static_cast<int>(rate));
    auto movedAudio = stillAudio;
    auto plainAudio = stillAudio;

    play(*still, stillAudio);
    play(*moved, movedAudio, 512,
         [&](int start)
         {
             if (start == 0)
                 setParameters(*moved, { { pitchID, 60.0f }, { verbID, 70.0f } });
             else if (start == 512 * 90)
                 setParameters(*moved, { { pitchID, 0.0f }, { verbID, 0.0f } });
         });

    for (int start = 0; start < plainAudio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view(plainAudio.getArrayOfWritePointers(), 2, start,
                                      std::min(512, plainAudio.getNumSamples() - start));
        plain.process(view, true, 120.0);
    }

    // Up to the rounding of the level gains, which the engine continues as a geometric sequence.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stillAudio.getNumSamples(); ++i)
            ASSERT_NEAR(stillAudio.getSample(c, i), plainAudio.getSample(c, i), 1.0e-6f) << c << " " << i;

    // The reverb stops after its tail has fallen 240 dB; from the next block on, not a bit differs.
    const auto quiet = static_cast<int>((512 * 90 / rate + 0.1 + 4.0 * 1.8 + 0.05) * rate);
    EXPECT_NE(energy(movedAudio, 0, quiet), energy(stillAudio, 0, quiet));

    for (int c = 0; c < 2; ++c)
        for (int i = quiet; i < movedAudio.getNumSamples(); ++i)
            ASSERT_EQ(movedAudio.getSample(c, i), stillAudio.getSample(c, i)) << c << " " << i;
}

// Hosts split the audio as they like; not a bit of the output may depend on where.
TEST_F(StereoRenderer, BlockSizesDoNotChangeASingleSample)
{
    for (const auto numChannels : { 2, 1 })
    {
        auto settings = wetPasses(300.0f, 100.0f, 100.0f);
        settings[volID] = 30.0f;
        const auto even = makeProcessor(settings, numChannels);
        auto reference = sine(250.0, 0.4f, static_cast<int>(1.5 * rate), numChannels);
        auto input = reference;
        play(*even, reference, 512);

        for (const auto blockSize : { 1, 3, 7, 64, 333, 1025, 4096 })
        {
            const auto other = makeProcessor(settings, numChannels);
            auto audio = input;
            play(*other, audio, blockSize);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ(audio.getSample(c, i), reference.getSample(c, i))
                        << numChannels << " channels, blocks of " << blockSize << ", frame " << i;
        }
    }
}

TEST_F(StereoRenderer, BeforeAnyPreparationPitchAndVerbLeaveTheSoundAlone)
{
    FlyvaneAudioProcessor unprepared, plain;
    unprepared.setPlayHead(&playHead);
    plain.setPlayHead(&playHead);
    setParameters(plain, { { pitchID, 0.0f }, { verbID, 0.0f } });
    setParameters(unprepared, { { pitchID, 0.0f }, { verbID, 0.0f } });
    setParameters(unprepared, { { pitchID, 100.0f }, { verbID, 100.0f } });

    auto a = sine(440.0, 0.5f, 8192), b = a;
    play(unprepared, a);
    play(plain, b);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));
}

TEST(MotionCuesMemory, StaysBoundedWhateverRateTheHostAnnounces)
{
    const auto bytesAt = [](double sampleRate)
    {
        flyvane::StereoRenderer cues;
        cues.prepare(sampleRate, 2, 50.0f, 50.0f);
        return cues.memoryBytes();
    };

    const auto mib = static_cast<double>(1 << 20);
    EXPECT_LT(static_cast<double>(bytesAt(48000.0)) / mib, 1.5);
    EXPECT_LT(static_cast<double>(bytesAt(384000.0)) / mib, 9.5);
    EXPECT_EQ(bytesAt(384000.0), bytesAt(1.0e9));
}
} // namespace

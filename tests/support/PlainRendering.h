/*
 * Soft-clips the input, copies it to a wet buffer that the motion pass shapes while the host
 * plays, then blends dry and wet by mix, applies the output gain and soft-clips again. prepare
 * must run first, because the wet buffer it sizes bounds every block.
 */
#pragma once

// The plug-in's formulas written out plainly, sample by sample and channel by channel, with a
// fresh power of ten for the input stage, the level law and the output stage of every sample.
// The engine must give the same samples; the benchmark measures it against this rendering.

#include "dsp/CrossFader.h"
#include "dsp/GainStages.h"
#include "passes/LevelLaw.h"
#include "passes/Pass.h"
#include "stereo/MotionStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace flyvane::test
{
struct PlainSettings
{
    float angle = 45.0f;
    float vol = 50.0f;
    float input = 0.0f;
    float mix = 100.0f;
    float output = 0.0f;
    bool sync = true;
    float beats = 0.5f;
    float speedFree = 1000.0f;
};

class PlainRendering
{
public:
    PlainSettings settings;
    float bpm = 120.0f;
    int periodSamples = 44100;
    int periodCounter = 0;

    void prepare(float rate, int maxChannels, int maxSamples)
    {
        sampleRate = rate;
        wet.setSize(maxChannels, maxSamples);

        for (auto& fade : fades)
            fade.sampleRate = rate;

        startPass();
    }

    void process(juce::AudioBuffer<float>& buffer, bool playing, double hostTempo)
    {
        const auto numChannels = buffer.getNumChannels();
        const auto numSamples = buffer.getNumSamples();

        // An empty block returns at once, so it neither restarts a pass while stopped nor moves
        // the counter.
        if (numSamples == 0)
            return;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample(c, i, flyvane::softClip(buffer.getSample(c, i), settings.input));

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet.setSample(c, i, buffer.getSample(c, i));

        if (playing)
            motion(numChannels, numSamples, static_cast<float>(hostTempo));
        else
            startPass();

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto m = settings.mix / 100.0f;
                auto y = (1.0f - m) * buffer.getSample(c, i) + m * wet.getSample(c, i);
                y = y * juce::Decibels::decibelsToGain(settings.output);
                buffer.setSample(c, i, flyvane::softClip(y, 0.0f));
            }
        }
    }

private:
    enum
    {
        inLeft,
        inRight,
        outLeft,
        outRight
    };

    static int key(float tempo)
    {
        // Tempos are compared in hundredths of a BPM; the clamp keeps the cast to int defined for
        // huge tempos.
        return static_cast<int>(std::clamp(tempo * 100.0f, -2147483520.0f, 2147483520.0f));
    }

    void startPass()
    {
        const auto exact =
            settings.sync ? (60.0f / bpm) * settings.beats * sampleRate : (settings.speedFree / 1000.0f) * sampleRate;
        // Example: sync at 120 BPM with 0.5 beats at 44100 Hz gives 0.5 × 0.5 × 44100 = 11025
        // samples, and free at 1000 ms gives 44100; periods are held between 2 and 2^30.
        periodSamples = exact >= 2.0f ? (exact >= 1073741824.0f ? 1073741824 : static_cast<int>(exact)) : 2;
        periodCounter = 0;

        for (auto& fade : fades)
            fade.reset();
    }

    void motion(int numChannels, int numSamples, float tempo)
    {
        const auto usable = std::isfinite(tempo) && tempo > 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            if (periodCounter >= periodSamples)
                startPass();

            // A new tempo replaces bpm at once, but periodSamples follows it only at the next
            // startPass.
            if (usable && key(bpm) != key(tempo))
                bpm = tempo;

            const auto p = static_cast<float>(periodSamples);
            const auto h = p * 0.5f;
            const auto hi = static_cast<int>(h);
            const auto n = static_cast<float>(periodCounter);
            const auto firstHalf = periodCounter < hi;
            // The one mend: passes too short for the half-pass point's lift to stay inaudible.
            const auto shortPass = periodSamples < 256;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto odd = (c % 2) == 1;
                auto s = wet.getSample(c, i);

                // depth is 0 dB at vol 100 and -32 dB at vol 0; at vol 50 the level is -16 dB at
                // each pass edge and 0 dB at the midpoint.
                const auto depth = ((settings.vol / -100.0f) + 1.0f) * -32.0f;
                auto a = firstHalf ? depth * (1.0f - n / h) : depth * ((n - h) / h);

                // With p = 11, h = 5.5 and the first second-half sample has n = 5, so (n - h)/h =
                // -0.09 and a would be +1.45 dB at vol 50; the clamp holds it at 0.
                if (shortPass)
                    a = std::min(a, 0.0f);

                s = s * juce::Decibels::decibelsToGain(a);

                // The fade-out covers the last 10 ms; a pass shorter than that gives a negative
                // start, so the whole second half goes through the out-faders.
                const auto fadeOutStart = p + sampleRate * -0.01f;

                if (firstHalf)
                {
                    // Even channels use the left faders and odd channels the right; each region
                    // resets the other pair, and between the midpoint and the fade-out none is
                    // touched.
                    s = fades[odd ? inRight : inLeft].process(0.0f, s);
                    fades[outLeft].reset();
                    fades[outRight].reset();
                }
                else if (n >= fadeOutStart)
                {
                    s = fades[odd ? outRight : outLeft].process(s, 0.0f);
                    fades[inLeft].reset();
                    fades[inRight].reset();
                }

                // r rises from 0 to 1 over the first half and falls back over the second, and the
                // half-sample of an odd period lifts it above 1 there.
                auto r = firstHalf ? n / h : 1.0f - (n - p * 0.5f) / h;

                if (shortPass)
                    r = std::min(r, 1.0f);

                // From 90 up to 270 degrees the sides swap; otherwise odd channels rise in the
                // first half while even ones stay full, and even ones fall in the second.
                const auto rightToLeft = settings.angle >= 90.0f && settings.angle < 270.0f;
                float side;

                if (rightToLeft)
                    side = firstHalf ? (odd ? 1.0f : r) : (odd ? r : 1.0f);
                else
                    side = firstHalf ? (odd ? r : 1.0f) : (odd ? 1.0f : r);

                wet.setSample(c, i, s * side);
            }

            ++periodCounter;
        }
    }

    float sampleRate = 44100.0f;
    std::array<CrossFader, 4> fades;
    juce::AudioBuffer<float> wet;
};
} // namespace flyvane::test

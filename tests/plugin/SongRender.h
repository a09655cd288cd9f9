#pragma once

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace flyvane::test
{
// A song as a host plays it: a tempo that may move from frame to frame, the meter's sections, and
// the position at the first frame. The host reports the tempo, the position, the time signature
// and the last bar line at the start of each block.
struct Song
{
    struct Section
    {
        double ppq = 0.0; // where its first bar starts
        int numerator = 4, denominator = 4;
    };

    double startPpq = 0.0;
    std::function<double(juce::int64 frame)> tempo = [](juce::int64) { return 120.0; };
    std::vector<Section> sections; // none: the host sends no time signature
    bool sendsBarCount = false;

    const Section* sectionAt(double ppq) const
    {
        const Section* found = nullptr;

        for (const auto& s : sections)
            if (s.ppq <= ppq + 1.0e-9)
                found = &s;

        return found;
    }

    // The last bar line at or before ppq, and its number from the song's first bar.
    std::pair<double, juce::int64> lastBar(double ppq) const
    {
        double bar = sections.front().ppq;
        juce::int64 index = 0;

        for (size_t k = 0; k < sections.size(); ++k)
        {
            const auto length = 4.0 * sections[k].numerator / sections[k].denominator;
            const auto end = k + 1 < sections.size() ? sections[k + 1].ppq : 1.0e300;

            while (bar + length <= std::min(ppq, end) + 1.0e-9 && bar + length < end + 1.0e-9)
            {
                bar += length;
                ++index;
            }

            if (end > ppq + 1.0e-9)
                break;
        }

        return { bar, index };
    }
};

// Renders a sine through the processor block by block as a host would play the song, with MIDI
// notes and presses of Fly at given frames (a press takes effect in the block it falls in).
class SongRender
{
public:
    static constexpr double rate = 48000.0;

    SongRender()
    {
        processor.setPlayHead(&playHead);
    }

    void set(const PlainValues& values)
    {
        setParameters(processor, values);
    }

    std::array<std::vector<float>, 2> render(const Song& song, int numFrames, int blockSize,
                                             const std::vector<int>& notes = {},
                                             const std::vector<int>& flyPresses = {})
    {
        processor.prepareToPlay(rate, blockSize);
        std::array<std::vector<float>, 2> out;
        // Summed in long double, as hosts count positions from samples: a sum of doubles would
        // drift by more than the grid's tolerance over a few seconds.
        long double songPpq = song.startPpq;

        for (int start = 0; start < numFrames; start += blockSize)
        {
            auto ppq = static_cast<double>(songPpq);

            if (beforeBlock)
                beforeBlock(start, ppq);

            if (ppq != static_cast<double>(songPpq))
                songPpq = ppq;

            const auto count = std::min(blockSize, numFrames - start);
            playHead.bpm = song.tempo(start);
            playHead.ppqPosition = ppq;
            playHead.timeInSamples = start;

            if (const auto* section = song.sectionAt(ppq))
            {
                playHead.timeSignature =
                    juce::AudioPlayHead::TimeSignature { section->numerator, section->denominator };
                const auto [bar, index] = song.lastBar(ppq);
                playHead.lastBarPpq = bar;
                playHead.barCount = song.sendsBarCount ? std::optional<juce::int64>(index) : std::nullopt;
            }

            juce::AudioBuffer<float> block(2, count);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    block.setSample(c, i,
                                    level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * sineHz *
                                                                        static_cast<double>(start + i) / rate)));

            juce::MidiBuffer midi;

            for (const auto note : notes)
                if (note >= start && note < start + count)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), note - start);

            auto pressed = false;

            for (const auto press : flyPresses)
                pressed = pressed || (press >= start && press < start + count);

            if (pressed)
                setParameter(processor, flyID, 1.0f);

            processor.processBlock(block, midi);

            if (pressed)
                setParameter(processor, flyID, 0.0f);

            if (afterBlock)
                afterBlock(start, count);

            for (int c = 0; c < 2; ++c)
                out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), block.getReadPointer(c),
                                                   block.getReadPointer(c) + count);

            for (int i = 0; i < count; ++i)
                songPpq += static_cast<long double>(song.tempo(start + i)) / 60.0L / static_cast<long double>(rate);
        }

        return out;
    }

    // The largest step between neighbouring samples of either channel, from a frame on.
    static float largestStep(const std::array<std::vector<float>, 2>& out, size_t from = 1, size_t to = SIZE_MAX)
    {
        auto largest = 0.0f;

        for (const auto& channel : out)
            for (auto i = std::max<size_t>(from, 1); i < std::min(to, channel.size()); ++i)
                largest = std::max(largest, std::abs(channel[i] - channel[i - 1]));

        return largest;
    }

    // Called before each block, with the song's position there, which a test may move (a locate);
    // and after it.
    std::function<void(int start, double& ppq)> beforeBlock;
    std::function<void(int start, int count)> afterBlock;

    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
    TestPlayHead playHead;
    double sineHz = 440.0;
    float level = 0.25f;
};
} // namespace flyvane::test

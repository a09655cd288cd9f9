#pragma once

// The plug-in under test as one kind of host meets it. The host-behaviour scenarios run on whichever
// kind their program links: DirectProcessorKind.cpp or HostedVst3Kind.cpp.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace flyvane::test
{
// Normalised values by parameter index, as a host sets them; the rest keep their defaults.
using HostSettings = std::vector<std::pair<int, float>>;

// How the plug-in is made and reached, and what can be asserted of it.
class PluginKind
{
public:
    virtual ~PluginKind() = default;

    // A new instance, or nullptr with the reason in error.
    virtual std::unique_ptr<juce::AudioProcessor> create(double sampleRate, int blockSize,
                                                         juce::String& error) const = 0;

    // Sets the values and gets them into the plug-in before it is next prepared.
    virtual void apply(juce::AudioProcessor& plugin, const HostSettings& settings, double sampleRate,
                       int blockSize) const = 0;

    // One processBlock call; returns the heap allocations it made where they are counted, else 0.
    virtual long process(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer,
                         juce::MidiBuffer& midi) const = 0;

    // Values out of their ranges, described, as far as this kind can see them; any thread may ask.
    virtual juce::StringArray valuesOutOfRange(const juce::AudioProcessor& plugin) const = 0;

    // Whether processBlock is held to no allocation. JUCE 7.0.5's VST3 wrapper allocates a few
    // bytes of its own per block, so only the processor called directly is.
    virtual bool countsAllocations() const = 0;

    // Whether processBlock reaches the plug-in while it is released: JUCE's VST3 host drops the
    // calls, and the buffer keeps its input.
    virtual bool processesWhileReleased() const = 0;

    // Whether blocks may be larger than the size announced in prepareToPlay: some hosts send them,
    // and VST3 forbids them.
    virtual bool takesBlocksAboveThePreparedSize() const = 0;
};

// The kind this test program runs the scenarios on.
const PluginKind& pluginKind();
} // namespace flyvane::test

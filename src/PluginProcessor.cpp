/*
 * Runs the audio: each block is read once for host tempo and play state, then cut into slices no
 * longer than the wet buffer. Each slice goes through the input clipper, is copied to the wet
 * buffer, is moved by the motion engine while the host plays, and is mixed with the dry signal
 * through the output clipper. updateParameters copies parameter values into the processor's
 * atomics on prepare and on every listener call, and the engine reads those atomics.
 */
#include "PluginProcessor.h"

#include "Flyvane.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
// Until the host prepares us, blocks are processed in slices of this size.
constexpr int defaultWetChannels = 2;
constexpr int defaultWetSamples = 4096;

// A host that announces a huge block does not get a huge buffer; such blocks are sliced.
constexpr int largestWetSamples = 65536;

// Without a play head or a reported tempo the engine assumes 120 BPM.
constexpr double tempoWithoutHost = 120.0;

struct Transport
{
    double tempo = tempoWithoutHost;
    bool playing = false;
};

// One query per block serves both the tempo and the transport state.
Transport readTransport(juce::AudioPlayHead* playHead)
{
    Transport transport;

    if (playHead == nullptr)
        return transport;

    // A host that returns no position leaves 120 BPM and stopped; a position without a tempo keeps
    // 120 but still reports the play state.
    if (const auto position = playHead->getPosition())
    {
        if (const auto bpm = position->getBpm())
            transport.tempo = *bpm;

        transport.playing = position->getIsPlaying();
    }

    return transport;
}
} // namespace

// The engine is initialised from the processor's own settings, counters, fades and gain table, and
// reads the 22-entry division table through a pointer, indexed by speedBpm after clamping.
FlyvaneAudioProcessor::FlyvaneAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("PARAMETERS"), flyvane::createParameterLayout()),
      syncDivisionBeats { 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,
                          1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f, 3.0f / 4.0f,
                          2.0f / 3.0f,  1.0f,         3.0f / 2.0f,  4.0f / 3.0f,  2.0f,        3.0f,
                          4.0f,         8.0f,         16.0f,        32.0f },
      engine { sampleRate,
               bpm,
               angle,
               speedBpm,
               speedFree,
               speedSync,
               vol,
               periodSamples,
               periodCounter,
               fadeInLeft,
               fadeInRight,
               fadeOutLeft,
               fadeOutRight,
               syncDivisionBeats.data(),
               static_cast<int>(syncDivisionBeats.size()),
               levelGains },
      wetBuffer(defaultWetChannels, defaultWetSamples)
{
    // Each parameter change reaches parameterChanged, which recopies every value; the destructor
    // removes the same listeners.
    for (const auto& id : flyvane::parameterIDs())
        apvts.addParameterListener(id, this);
}

FlyvaneAudioProcessor::~FlyvaneAudioProcessor()
{
    for (const auto& id : flyvane::parameterIDs())
        apvts.removeParameterListener(id, this);
}

const juce::String FlyvaneAudioProcessor::getName() const
{
    return "Flyvane";
}

void FlyvaneAudioProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that cannot time a pass is ignored; the last usable one (44100 at first) stays.
    if (const auto rate = static_cast<float>(newSampleRate); std::isfinite(rate) && rate > 0.0f)
        sampleRate = rate;

    // A block size of zero or less falls back to 4096 and anything above 65536 is capped;
    // processBlock slices any larger block.
    const auto wetSamples = maximumExpectedSamplesPerBlock > 0
                                ? juce::jmin(maximumExpectedSamplesPerBlock, largestWetSamples)
                                : defaultWetSamples;
    // At least two wet channels, and never fewer than either bus has.
    const auto wetChannels = juce::jmax(defaultWetChannels, getTotalNumInputChannels(), getTotalNumOutputChannels());
    wetBuffer.setSize(wetChannels, wetSamples);

    // startPass reads the rate stored above, so the new pass length is timed at the new rate.
    startPass();

    for (auto* fade : { &fadeInLeft, &fadeInRight, &fadeOutLeft, &fadeOutRight })
        fade->sampleRate = sampleRate;

    updateParameters();
}

void FlyvaneAudioProcessor::releaseResources() {}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());

    // Output channels beyond the inputs carry no input, so they are cleared before any stage reads
    // them.
    for (auto channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto transport = readTransport(getPlayHead());
    const auto numSamples = buffer.getNumSamples();
    const auto sliceLength = wetBuffer.getNumSamples();

    // Slicing changes nothing audible: everything runs sample by sample and the tempo is read
    // once per block.
    for (auto start = 0; start < numSamples; start += sliceLength)
        processSlice(buffer, start, juce::jmin(sliceLength, numSamples - start), transport.playing,
                     static_cast<float>(transport.tempo));
}

void FlyvaneAudioProcessor::processSlice(juce::AudioBuffer<float>& buffer, int start, int numSamples, bool playing,
                                         float hostTempo)
{
    inputStage(buffer, start, numSamples);
    copyToWet(buffer, start, numSamples);

    // While stopped the pass restarts every slice, so playback begins at frame 0 with fresh fades;
    // the wet signal then passes through unmoved.
    if (playing)
        flyvane::motionStage(engine, wetBuffer.getArrayOfWritePointers(), numProcessedChannels(buffer), numSamples,
                             hostTempo);
    else
        startPass();

    mixAndOutputStage(buffer, start, numSamples);
}

int FlyvaneAudioProcessor::numProcessedChannels(const juce::AudioBuffer<float>& buffer) const
{
    // The smallest of the output bus, the buffer and the wet buffer, so no stage touches a channel
    // one of them lacks.
    return juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels(), wetBuffer.getNumChannels());
}

// The settings are read once per slice: a change lands at the next block rather than the next
// sample, which the host's automation does anyway, and each gain costs one power of ten per slice.
void FlyvaneAudioProcessor::inputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto gain = juce::Decibels::decibelsToGain(input.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
    {
        auto* samples = buffer.getWritePointer(channel, start);

        for (auto i = 0; i < numSamples; ++i)
            samples[i] = flyvane::clipShape(samples[i] * gain);
    }
}

void FlyvaneAudioProcessor::copyToWet(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        wetBuffer.copyFrom(channel, 0, buffer, channel, start, numSamples);
}

void FlyvaneAudioProcessor::mixAndOutputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // mix is a percentage: 50 weighs dry and wet equally, 100 leaves only wet.
    const auto m = mix.load(std::memory_order_relaxed) / 100.0f;
    const auto gain = juce::Decibels::decibelsToGain(output.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
    {
        auto* samples = buffer.getWritePointer(channel, start);
        const auto* wet = wetBuffer.getReadPointer(channel);

        // The output clipper has no drive of its own: a gain of exactly 1.
        for (auto i = 0; i < numSamples; ++i)
            samples[i] = flyvane::clipShape(((1.0f - m) * samples[i] + m * wet[i]) * gain);
    }
}

void FlyvaneAudioProcessor::startPass()
{
    flyvane::startPass(engine);
}

double FlyvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool FlyvaneAudioProcessor::acceptsMidi() const
{
    return false;
}

bool FlyvaneAudioProcessor::producesMidi() const
{
    return false;
}

bool FlyvaneAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* FlyvaneAudioProcessor::createEditor()
{
    return new FlyvaneAudioProcessorEditor(*this, apvts);
}

bool FlyvaneAudioProcessor::hasEditor() const
{
    return true;
}

int FlyvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int FlyvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void FlyvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String FlyvaneAudioProcessor::getProgramName(int)
{
    return {};
}

void FlyvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void FlyvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    const auto xml = state.createXml();
    // The parameter tree is saved as XML in binary form, which setStateInformation reads back.
    copyXmlToBinary(*xml, destData);
}

void FlyvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);

    // State is restored only when the XML parses and its root tag matches the parameter tree's
    // type; anything else leaves the current settings.
    if (xml != nullptr && xml->hasTagName(apvts.state.getType()))
        apvts.replaceState(juce::ValueTree::fromXml(*xml));
}

bool FlyvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Only mono or stereo, with the input set equal to the output.
    return layouts.getMainInputChannelSet() == out;
}

void FlyvaneAudioProcessor::updateParameters()
{
    // Each value is read from the raw parameter atomic and stored in the processor's own atomic,
    // which the audio thread reads.
    const auto read = [this](const juce::String& id) { return apvts.getRawParameterValue(id)->load(); };

    angle = read(angleID);
    // Choice and toggle parameters arrive as floats: speedBpm is truncated to a row index and
    // speedSync is true for any nonzero value.
    speedBpm = static_cast<int>(read(speedBpmID));
    speedFree = read(speedFreeID);
    speedSync = read(speedSyncID) != 0.0f;
    vol = read(volID);
    pitch = read(pitchID);
    verb = read(verbID);
    input = read(inputID);
    mix = read(mixID);
    output = read(outputID);
}

void FlyvaneAudioProcessor::parameterChanged(const juce::String&, float)
{
    // Any change rereads all ten values, so the id and new value passed in are not needed.
    updateParameters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host's entry point for making a processor; the host owns what it returns.
    return new FlyvaneAudioProcessor();
}

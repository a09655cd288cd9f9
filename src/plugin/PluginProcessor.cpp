#include "PluginProcessor.h"

#include "Flyvane.h"
#include "PluginEditor.h"

#include <cmath>
#include <utility>

namespace
{
// Until the host prepares us, blocks are processed in slices of this size.
constexpr int defaultWetChannels = 2;
constexpr int defaultWetSamples = 4096;

// A host that announces a huge block does not get a huge buffer; such blocks are sliced.
constexpr int largestWetSamples = 65536;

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

    if (const auto position = playHead->getPosition())
    {
        if (const auto bpm = position->getBpm())
            transport.tempo = *bpm;

        transport.playing = position->getIsPlaying();
    }

    return transport;
}
} // namespace

FlyvaneAudioProcessor::FlyvaneAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier(flyvane::stateType), flyvane::createParameterLayout()),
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

    const auto wetSamples = maximumExpectedSamplesPerBlock > 0
                                ? juce::jmin(maximumExpectedSamplesPerBlock, largestWetSamples)
                                : defaultWetSamples;
    const auto wetChannels = juce::jmax(defaultWetChannels, getTotalNumInputChannels(), getTotalNumOutputChannels());
    wetBuffer.setSize(wetChannels, wetSamples);

    startPass();

    for (auto* fade : { &fadeInLeft, &fadeInRight, &fadeOutLeft, &fadeOutRight })
        fade->sampleRate = sampleRate;

    updateParameters();
    cues.prepare(sampleRate.load(), wetChannels, pitch.load(), verb.load());
}

void FlyvaneAudioProcessor::releaseResources() {}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());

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

    auto* const* wet = wetBuffer.getArrayOfWritePointers();
    const auto numChannels = numProcessedChannels(buffer);
    const auto pitchNow = pitch.load(std::memory_order_relaxed);
    const auto verbNow = verb.load(std::memory_order_relaxed);

    if (!playing)
    {
        startPass();
        cues.stop(wet, numChannels, numSamples, pitchNow, verbNow);
    }
    else if (cues.shapesTheSound(pitchNow, verbNow))
    {
        cues.play(engine, wet, numChannels, numSamples, hostTempo, pitchNow, verbNow);
    }
    else
    {
        cues.playUnshaped(wet, numChannels, numSamples);
        flyvane::motionStage(engine, wet, numChannels, numSamples, hostTempo);
    }

    mixAndOutputStage(buffer, start, numSamples);
}

int FlyvaneAudioProcessor::numProcessedChannels(const juce::AudioBuffer<float>& buffer) const
{
    return juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels(), wetBuffer.getNumChannels());
}

// "input", "mix" and "output" are read once per slice: a change from another thread lands at the
// next block rather than the next sample (host automation arrives between blocks anyway), and
// each gain costs one power of ten per slice instead of one per sample.
void FlyvaneAudioProcessor::inputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto gain = juce::Decibels::decibelsToGain(input.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        flyvane::inputStage(buffer.getWritePointer(channel, start), numSamples, gain);
}

void FlyvaneAudioProcessor::copyToWet(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        wetBuffer.copyFrom(channel, 0, buffer, channel, start, numSamples);
}

void FlyvaneAudioProcessor::mixAndOutputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto mixPercent = mix.load(std::memory_order_relaxed);
    const auto gain = juce::Decibels::decibelsToGain(output.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        flyvane::mixAndOutputStage(buffer.getWritePointer(channel, start), wetBuffer.getReadPointer(channel),
                                   numSamples, mixPercent, gain);
}

void FlyvaneAudioProcessor::startPass()
{
    flyvane::startPass(engine);
}

// Hosts render this long past the end of a region: the longest Doppler delay and the reverb's tail.
double FlyvaneAudioProcessor::getTailLengthSeconds() const
{
    return flyvane::MotionCues::tailSeconds();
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
    copyXmlToBinary(*xml, destData);
}

namespace
{
// The framework gives a parameter that the state lacks a fresh child without a value, which resets
// it to its default. A state saved before a parameter existed must leave that parameter alone, so
// its child is added here, at the end, with the current value.
void appendMissingParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey("id"), valueKey("value");

    for (const auto& id : flyvane::parameterIDs())
    {
        auto hasChild = false;

        for (const auto& child : state)
            hasChild = hasChild || child.getProperty(idKey).toString() == id;

        if (!hasChild)
        {
            juce::ValueTree child("PARAM");
            child.setProperty(idKey, id, nullptr);
            child.setProperty(valueKey, parameters.getRawParameterValue(id)->load(), nullptr);
            state.appendChild(child, nullptr);
        }
    }
}
} // namespace

void FlyvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto state = flyvane::readState(data, static_cast<size_t>(juce::jmax(0, sizeInBytes))))
        restoreState(std::move(*state));
}

// replaceState fits each value to its parameter (clamped, snapped to its steps or choices) and
// notifies the host and the listeners of every parameter that changes.
void FlyvaneAudioProcessor::restoreState(flyvane::SavedState state)
{
    appendMissingParameters(state.tree, apvts);
    apvts.replaceState(state.tree);
}

bool FlyvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void FlyvaneAudioProcessor::updateParameters()
{
    const auto read = [this](const juce::String& id) { return apvts.getRawParameterValue(id)->load(); };

    angle = read(angleID);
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
    updateParameters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FlyvaneAudioProcessor();
}

#include "PluginProcessor.h"

#include "Flyvane.h"
#include "PluginEditor.h"

FlyvaneAudioProcessor::FlyvaneAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("PARAMETERS"), flyvane::createParameterLayout()), syncDivisionBeats {
          1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f, 1.0f / 6.0f, 1.0f / 4.0f,
          3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f,  3.0f / 4.0f,  2.0f / 3.0f, 1.0f,         3.0f / 2.0f, 4.0f / 3.0f,
          2.0f,         3.0f,         4.0f,         8.0f,         16.0f,       32.0f
      }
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

void FlyvaneAudioProcessor::prepareToPlay(double newSampleRate, int)
{
    sampleRate = static_cast<float>(newSampleRate);
    updateParameters();
}

void FlyvaneAudioProcessor::releaseResources() {}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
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
    copyXmlToBinary(*xml, destData);
}

void FlyvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName(apvts.state.getType()))
        apvts.replaceState(juce::ValueTree::fromXml(*xml));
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

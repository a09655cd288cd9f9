#include "PluginProcessor.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
constexpr double tempoWithoutHost = 120.0;

// One query per block serves the tempo, the transport state, the song position and the bars.
flyvane::SongTime readSongTime(juce::AudioPlayHead* playHead)
{
    flyvane::SongTime song;
    song.tempo = static_cast<float>(tempoWithoutHost);

    if (playHead == nullptr)
        return song;

    if (const auto position = playHead->getPosition())
    {
        if (const auto bpm = position->getBpm())
            song.tempo = static_cast<float>(*bpm);

        song.playing = position->getIsPlaying();

        if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite(*ppq))
            song.ppq = *ppq;

        if (const auto samples = position->getTimeInSamples())
            song.samples = *samples;

        if (const auto meter = position->getTimeSignature())
            song.meter = flyvane::Meter { meter->numerator, meter->denominator };

        if (const auto bar = position->getPpqPositionOfLastBarStart(); bar && std::isfinite(*bar))
            song.lastBarPpq = *bar;

        if (const auto bars = position->getBarCount())
            song.barCount = *bars;
    }

    return song;
}

// Note-ons, on any channel and any note, are cues at their own frames in "Cue"; nothing else of
// MIDI is read.
struct NoteOns
{
    std::array<int, flyvane::PassClock::maxCues> frames {};
    int count = 0;
};

NoteOns noteOnsOf(const juce::MidiBuffer& midi)
{
    NoteOns notes;

    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOn() && notes.count < static_cast<int>(notes.frames.size()))
            notes.frames[static_cast<size_t>(notes.count++)] = metadata.samplePosition;

    return notes;
}

flyvane::SpatialOutput::Kind spatialKindOf(flyvane::OutputFormat::Kind kind)
{
    switch (kind)
    {
    case flyvane::OutputFormat::Kind::mono:
        return flyvane::SpatialOutput::Kind::mono;
    case flyvane::OutputFormat::Kind::speakers:
        return flyvane::SpatialOutput::Kind::speakers;
    case flyvane::OutputFormat::Kind::ambisonic:
        return flyvane::SpatialOutput::Kind::ambisonic;
    case flyvane::OutputFormat::Kind::stereo:
        return flyvane::SpatialOutput::Kind::stereo;
    }

    return flyvane::SpatialOutput::Kind::stereo;
}
} // namespace

// JUCE 7.0.5's LV2 wrapper copies every input port without checking that the host connected it,
// so an optional sidechain would crash hosts that leave it unconnected; the Standalone has nothing
// to feed it. Elsewhere hosts see an extra stereo input, off until they switch it on.
juce::AudioProcessor::BusesProperties FlyvaneAudioProcessor::busesFor(WrapperType wrapper)
{
    // Flyvane Spatial starts in third-order Ambisonics, for hosts that never ask for a layout.
#if FLYVANE_SPATIAL_EDITION
    const auto output = juce::AudioChannelSet::ambisonic(3);
#else
    const auto output = juce::AudioChannelSet::stereo();
#endif

    auto buses =
        BusesProperties().withInput("Input", juce::AudioChannelSet::stereo(), true).withOutput("Output", output, true);

    if (wrapper != juce::AudioProcessor::wrapperType_LV2 && wrapper != juce::AudioProcessor::wrapperType_Standalone)
        buses = buses.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses;
}

FlyvaneAudioProcessor::FlyvaneAudioProcessor(EditorFactory makeEditor)
    : AudioProcessor(busesFor(juce::PluginHostType::getPluginLoadedAs())),
      apvts(*this, nullptr, juce::Identifier(flyvane::stateType), flyvane::createParameterLayout()),
      editorFactory(std::move(makeEditor))
{
    apvts.addParameterListener(flyID, this);
}

FlyvaneAudioProcessor::~FlyvaneAudioProcessor()
{
    apvts.removeParameterListener(flyID, this);
}

const juce::String FlyvaneAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

void FlyvaneAudioProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that cannot time a pass is ignored; the last usable one (44100 at first) stays.
    const auto rate = flyvane::usableSampleRate(newSampleRate, flyby.sampleRate());

    // The set at this rate; a later set of another size still fits filters four times as long.
    hrtfLoader.prepare(static_cast<double>(rate));
    const auto earTaps = 4 * juce::jmax(hrtfLoader.taps(), 8 * 64);

    flyby.prepare(rate, maximumExpectedSamplesPerBlock, engineLayout(), parameters.read(), earTaps);

    // LV2 hosts prepare the plug-in as they instantiate it.
    announcer.announce();
}

flyvane::EngineLayout FlyvaneAudioProcessor::engineLayout() const
{
    const auto format = getOutputFormat();
    flyvane::EngineLayout layout;
    layout.output.kind = spatialKindOf(format.kind);
    layout.output.speakers = format.speakers;
    layout.output.order = juce::jmax(1, format.ambisonicOrder);
    layout.numInputs = getMainBusNumInputChannels();
    layout.numChannels = juce::jmax(getTotalNumInputChannels(), getTotalNumOutputChannels());
    return layout;
}

void FlyvaneAudioProcessor::releaseResources() {}

juce::String FlyvaneAudioProcessor::getHrtfFile() const
{
    return hrtfLoader.file();
}

juce::String FlyvaneAudioProcessor::getHrtfStatus() const
{
    return hrtfLoader.status();
}

bool FlyvaneAudioProcessor::waitForHrtfSet(std::chrono::milliseconds timeout) const
{
    return hrtfLoader.waitUntilSettled(timeout);
}

void FlyvaneAudioProcessor::loadHrtfFile(const juce::String& file)
{
    hrtfLoader.load(file);
}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // Outputs without an input hold whatever the host left there.
    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const flyvane::HrtfSetHolder::Reading headFilters(hrtf);
    const auto notes = noteOnsOf(midiMessages);
    flyby.process(engineBlock(buffer, headFilters.get()), parameters.read(), readSongTime(getPlayHead()),
                  notes.frames.data(), notes.count);
}

// The main bus's channels, and the sidechain when the host feeds it. A host that enables the
// sidechain and then sends fewer channels gets the input listened to.
flyvane::EngineBlock FlyvaneAudioProcessor::engineBlock(juce::AudioBuffer<float>& buffer,
                                                        const flyvane::HrtfSet* headFilters) const
{
    flyvane::EngineBlock block;
    block.channels = buffer.getArrayOfWritePointers();
    block.numChannels = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    block.numFrames = buffer.getNumSamples();
    block.numInputs = getMainBusNumInputChannels();
    block.hrtf = headFilters;

    if (const auto* sidechain = getBus(true, 1); sidechain != nullptr && sidechain->isEnabled())
    {
        const auto first = getChannelIndexInProcessBlockBuffer(true, 1, 0);
        const auto channels = sidechain->getNumberOfChannels();

        if (channels > 0 && first + channels <= buffer.getNumChannels())
        {
            block.sidechain = buffer.getArrayOfReadPointers() + first;
            block.sidechainChannels = channels;
        }
    }

    return block;
}

flyvane::FlybyEngine& FlyvaneAudioProcessor::engine()
{
    return flyby;
}

const flyvane::FlybyEngine& FlyvaneAudioProcessor::engine() const
{
    return flyby;
}

flyvane::EngineSettings FlyvaneAudioProcessor::settings() const
{
    return parameters.read();
}

// Hosts render this long past the end of a region: the longest Doppler delay and the reverb's tail.
double FlyvaneAudioProcessor::getTailLengthSeconds() const
{
    return flyvane::FlybyEngine::tailSeconds();
}

// Note-ons start passes in "Cue"; nothing else of MIDI is read.
bool FlyvaneAudioProcessor::acceptsMidi() const
{
    return true;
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
    return editorFactory ? editorFactory(*this) : nullptr;
}

bool FlyvaneAudioProcessor::hasEditor() const
{
    return static_cast<bool>(editorFactory);
}

int FlyvaneAudioProcessor::getNumPrograms()
{
    return flyvane::ProgramsAndState::numPrograms();
}

int FlyvaneAudioProcessor::getCurrentProgram()
{
    return programs.currentProgram();
}

void FlyvaneAudioProcessor::setCurrentProgram(int index)
{
    programs.chooseProgram(index);
}

const juce::String FlyvaneAudioProcessor::getProgramName(int index)
{
    return flyvane::ProgramsAndState::programName(index);
}

// Factory presets keep their names.
void FlyvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void FlyvaneAudioProcessor::loadFactoryPreset(int index)
{
    programs.loadFactoryPreset(index);
}

void FlyvaneAudioProcessor::loadUserPreset(const juce::String& name, flyvane::SavedState state)
{
    programs.loadUserPreset(name, std::move(state));
}

juce::ValueTree FlyvaneAudioProcessor::presetState()
{
    return programs.presetState();
}

void FlyvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    programs.save(destData);
}

void FlyvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto state = flyvane::readState(data, static_cast<size_t>(juce::jmax(0, sizeInBytes))))
        programs.restore(std::move(*state));
}

void FlyvaneAudioProcessor::restoreState(flyvane::SavedState state)
{
    programs.restore(std::move(state));
}

bool FlyvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    const auto isMonoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    const auto isPlacedInSpace = [](const juce::AudioChannelSet& set)
    {
        using Set = juce::AudioChannelSet;
        return set == Set::create5point1() || set == Set::create7point1() || set == Set::create7point1point4() ||
               set == Set::ambisonic(1) || set == Set::ambisonic(2) || set == Set::ambisonic(3);
    };

    // A track's own layout, or a mono or stereo source placed in surround or Ambisonics.
    if (!(isMonoOrStereo(out) && in == out) && !(isPlacedInSpace(out) && isMonoOrStereo(in)))
        return false;

    // The sidechain only feeds the detector: off, mono or stereo.
    for (auto bus = 1; bus < layouts.inputBuses.size(); ++bus)
        if (const auto set = layouts.getChannelSet(true, bus); !set.isDisabled() && !isMonoOrStereo(set))
            return false;

    return true;
}

flyvane::OutputFormat FlyvaneAudioProcessor::getOutputFormat() const
{
    return flyvane::OutputFormat::of(getChannelLayoutOfBus(false, 0));
}

void FlyvaneAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID != flyID)
        return;

    if (newValue < 0.5f)
        flyHeld = false;
    else if (!flyHeld.exchange(true))
        flyby.pressFly();
}

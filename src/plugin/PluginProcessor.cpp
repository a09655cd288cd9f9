#include "PluginProcessor.h"

#include "dsp/GainStages.h"
#include "space/AmbisonicOutputStage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// An onset holds off the next for at least this long, however short the pass.
constexpr double shortestHoldSeconds = 0.05;

// Until the host prepares us, blocks are processed in slices of this size.
constexpr int defaultWetChannels = 2;
constexpr int defaultWetSamples = 4096;

// A host that announces a huge block does not get a huge buffer; such blocks are sliced.
constexpr int largestWetSamples = 65536;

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

// The song's position a number of frames later, at the host's tempo.
flyvane::SongTime advanced(flyvane::SongTime song, int frames, double sampleRate)
{
    if (song.ppq && flyvane::isUsableTempo(song.tempo))
        song.ppq = *song.ppq + static_cast<double>(frames) * static_cast<double>(song.tempo) / (60.0 * sampleRate);

    if (song.samples)
        song.samples = *song.samples + frames;

    return song;
}

// The frames of two ordered lists of cues as one ordered list, up to the most a run takes.
int mergeCues(const int* a, int numA, const int* b, int numB, int* merged)
{
    const auto total = std::min(numA + numB, flyvane::PassClock::maxCues);
    auto i = 0, j = 0;

    for (auto k = 0; k < total; ++k)
        merged[k] = j >= numB || (i < numA && a[i] <= b[j]) ? a[i++] : b[j++];

    return total;
}

flyvane::StartMode startModeOf(int index)
{
    switch (index)
    {
    case 1:
        return flyvane::StartMode::bars;
    case 2:
        return flyvane::StartMode::cue;
    default:
        return flyvane::StartMode::loop;
    }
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
      syncDivisionBeats { 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,
                          1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f, 3.0f / 4.0f,
                          2.0f / 3.0f,  1.0f,         3.0f / 2.0f,  4.0f / 3.0f,  2.0f,        3.0f,
                          4.0f,         8.0f,         16.0f,        32.0f },
      passSettings { sampleRate,
                     angle,
                     noteValue,
                     speedFree,
                     speedSync,
                     vol,
                     syncDivisionBeats.data(),
                     static_cast<int>(syncDivisionBeats.size()) },
      wetBuffer(defaultWetChannels, defaultWetSamples), editorFactory(std::move(makeEditor))
{
    passClock.prepare(sampleRate.load(), defaultWetSamples, defaultWetChannels);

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
    return JucePlugin_Name;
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

    for (auto* fade : { &pass.fadeInLeft, &pass.fadeInRight, &pass.fadeOutLeft, &pass.fadeOutRight })
        fade->sampleRate = sampleRate;

    updateParameters();
    cues.prepare(sampleRate.load(), wetChannels, pitch.load(), verb.load());

    const auto format = getOutputFormat();
    outputKind = format.kind;
    mainInputs = juce::jmax(1, getMainBusNumInputChannels());
    flyvane::SpatialOutput placed;
    placed.kind = format.kind == flyvane::OutputFormat::Kind::mono        ? flyvane::SpatialOutput::Kind::mono
                  : format.kind == flyvane::OutputFormat::Kind::speakers  ? flyvane::SpatialOutput::Kind::speakers
                  : format.kind == flyvane::OutputFormat::Kind::ambisonic ? flyvane::SpatialOutput::Kind::ambisonic
                                                                          : flyvane::SpatialOutput::Kind::stereo;
    placed.speakers = format.speakers;
    placed.order = juce::jmax(1, format.ambisonicOrder);
    // The set at this rate; a later set of another size still fits filters four times as long.
    hrtfLoader.prepare(static_cast<double>(sampleRate.load()));
    const auto earTaps = 4 * juce::jmax(hrtfLoader.taps(), 8 * 64);

    spatial.prepare(sampleRate.load(), placed, mainInputs, pitch.load(), verb.load(), earTaps);
    spatial.setBinaural(space.load() == 1);
    rendersInSpace = wantsSpace();
    switching = Switching::none;
    dryPair.setSize(2, wetSamples);

    if (format.kind == flyvane::OutputFormat::Kind::ambisonic)
    {
        flyvane::AmbisonicEncoder::gains(placed.order, flyvane::Direction::fromDegrees(30.0, 0.0), dryLeftGains.data());
        flyvane::AmbisonicEncoder::gains(placed.order, flyvane::Direction::fromDegrees(-30.0, 0.0),
                                         dryRightGains.data());
    }
    passClock.prepare(sampleRate.load(), wetSamples, wetChannels);
    onsets.prepare(sampleRate.load());

    // LV2 hosts prepare the plug-in as they instantiate it.
    announcer.announce();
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

void FlyvaneAudioProcessor::setHrtfEqualisation(flyvane::Equalisation eq)
{
    hrtfLoader.equalise(eq);
}

flyvane::Equalisation FlyvaneAudioProcessor::getHrtfEqualisation() const
{
    return hrtfLoader.equalisation();
}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const auto outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto song = readSongTime(getPlayHead());
    const auto numSamples = buffer.getNumSamples();
    const flyvane::HrtfSetHolder::Reading headFilters(hrtf);
    spatial.setHrtf(headFilters.get());
    const auto sliceLength = wetBuffer.getNumSamples();
    const auto mode = startModeOf(start.load(std::memory_order_relaxed));
    const auto cueList = collectCues(midiMessages, mode, numSamples);

    // Slicing changes nothing audible: everything runs sample by sample, the tempo is read once
    // per block, and cues keep their frames.
    for (auto first = 0, cue = 0; first < numSamples; first += sliceLength)
    {
        const auto count = juce::jmin(sliceLength, numSamples - first);
        std::array<int, flyvane::PassClock::maxCues> frames {};
        auto numCues = 0;

        for (; cue < cueList.count && cueList.frames[static_cast<size_t>(cue)] < first + count; ++cue)
            frames[static_cast<size_t>(numCues++)] = cueList.frames[static_cast<size_t>(cue)] - first;

        processSlice(buffer, first, count, advanced(song, first, sampleRate.load()), mode, frames.data(), numCues);
    }
}

// A press of the Fly button or a rise of "fly" is a cue at the block's start, in every mode; MIDI
// note-ons, on any channel and any note, are cues at their own frames in "Cue".
FlyvaneAudioProcessor::Cues FlyvaneAudioProcessor::collectCues(const juce::MidiBuffer& midi, flyvane::StartMode mode,
                                                               int numSamples)
{
    Cues list;
    const auto add = [&list](int frame)
    {
        if (list.count < static_cast<int>(list.frames.size()))
            list.frames[static_cast<size_t>(list.count++)] = frame;
    };

    if (const auto presses = flyPresses.load(std::memory_order_relaxed); presses != flyPressesHeard)
    {
        flyPressesHeard = presses;
        add(0);
    }

    if (mode == flyvane::StartMode::cue && numSamples > 0)
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                add(juce::jlimit(0, numSamples - 1, metadata.samplePosition));

    return list;
}

void FlyvaneAudioProcessor::processSlice(juce::AudioBuffer<float>& buffer, int first, int numSamples,
                                         const flyvane::SongTime& song, flyvane::StartMode mode, const int* cueFrames,
                                         int numCues)
{
    inputStage(buffer, first, numSamples);

    std::array<int, flyvane::PassClock::maxCues> heard {}, allCues {};
    const auto numHeard = detectOnsets(buffer, first, numSamples, song, heard.data());

    // Onsets cue passes only in "Cue"; elsewhere the detector just keeps its envelope current.
    if (mode == flyvane::StartMode::cue && numHeard > 0)
    {
        numCues = mergeCues(cueFrames, numCues, heard.data(), numHeard, allCues.data());
        cueFrames = allCues.data();
    }

    // A sidechain shares the buffer with the outputs beyond the main input's channels: it has been
    // heard, and plays in none of them.
    for (auto channel = getMainBusNumInputChannels(); channel < numProcessedChannels(buffer); ++channel)
        buffer.clear(channel, first, numSamples);

    copyToWet(buffer, first, numSamples);
    const auto course = currentCourse();
    cues.setCourse(course);
    spatial.setCourse(course);
    spatial.setFadesAtEnds(mode == flyvane::StartMode::cue);
    spatial.setBinaural(space.load(std::memory_order_relaxed) == 1);

    passClock.process(engine, followSpace(), wetBuffer.getArrayOfWritePointers(), numProcessedChannels(buffer),
                      numSamples, mode, song, cueFrames, numCues, pitch.load(std::memory_order_relaxed),
                      verb.load(std::memory_order_relaxed));
    cuesHeard.store(passClock.cuesTaken(), std::memory_order_relaxed);
    rampSwitch(numSamples);

    mixAndOutputStage(buffer, first, numSamples);
}

// With "trigger" at Audio: the onsets in the sidechain when the host feeds it, else in the input
// after the input stage. An onset holds the next off for a pass, and at least 50 ms, so that one
// hit cues one pass and a ringing note does not cue again.
int FlyvaneAudioProcessor::detectOnsets(juce::AudioBuffer<float>& buffer, int first, int numSamples,
                                        const flyvane::SongTime& song, int* frames)
{
    if (trigger.load(std::memory_order_relaxed) != 1)
    {
        onsets.reset();
        return 0;
    }

    // A host that enables the sidechain and then sends fewer channels gets the input listened to.
    const auto* sidechain = getBus(true, 1);
    const auto listensToSidechain =
        sidechain != nullptr && sidechain->isEnabled() && sidechain->getNumberOfChannels() > 0 &&
        getChannelIndexInProcessBlockBuffer(true, 1, 0) + sidechain->getNumberOfChannels() <= buffer.getNumChannels();
    const auto mainChannels = juce::jmin(getMainBusNumInputChannels(), buffer.getNumChannels());
    auto source = listensToSidechain ? getBusBuffer(buffer, true, 1)
                                     : juce::AudioBuffer<float>(buffer.getArrayOfWritePointers(), mainChannels,
                                                                buffer.getNumSamples());
    const auto channels = juce::jmin(source.getNumChannels(), 8);
    std::array<const float*, 8> pointers {};

    for (auto c = 0; c < channels; ++c)
        pointers[static_cast<size_t>(c)] = source.getReadPointer(c, first);

    const auto rate = sampleRate.load(std::memory_order_relaxed);
    const auto row = juce::jlimit(0, flyvane::numNoteValues - 1, noteValue.load(std::memory_order_relaxed));
    const auto tempo = flyvane::isUsableTempo(song.tempo) ? song.tempo : pass.bpm.load(std::memory_order_relaxed);
    const auto passFrames =
        flyvane::passLength(speedSync.load(std::memory_order_relaxed), speedFree.load(std::memory_order_relaxed),
                            syncDivisionBeats[static_cast<size_t>(row)], tempo, rate);
    const auto shortest = static_cast<int>(shortestHoldSeconds * rate);

    return onsets.detect(pointers.data(), channels, numSamples, threshold.load(std::memory_order_relaxed),
                         juce::jmax(passFrames, shortest), frames, flyvane::PassClock::maxCues);
}

int FlyvaneAudioProcessor::numProcessedChannels(const juce::AudioBuffer<float>& buffer) const
{
    return juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels(), wetBuffer.getNumChannels());
}

// "input", "mix" and "output" are read once per slice: a change from another thread lands at the
// next block rather than the next sample (host automation arrives between blocks anyway), and
// each gain costs one power of ten per slice instead of one per sample.
void FlyvaneAudioProcessor::inputStage(juce::AudioBuffer<float>& buffer, int first, int numSamples)
{
    const auto gain = juce::Decibels::decibelsToGain(input.load(std::memory_order_relaxed));

    // Channels beyond the input's are silent: nothing to scale there.
    const auto channels = juce::jmin(numProcessedChannels(buffer), juce::jmax(getMainBusNumInputChannels(), 1));

    for (auto channel = 0; channel < channels; ++channel)
        flyvane::inputStage(buffer.getWritePointer(channel, first), numSamples, gain);
}

void FlyvaneAudioProcessor::copyToWet(const juce::AudioBuffer<float>& buffer, int first, int numSamples)
{
    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        wetBuffer.copyFrom(channel, 0, buffer, channel, first, numSamples);
}

// The stereo design's pan plays on a stereo or mono track with a line in Stereo space; everything
// else is placed in space.
bool FlyvaneAudioProcessor::wantsSpace() const
{
    const auto relaxed = std::memory_order_relaxed;

    switch (outputKind)
    {
    case flyvane::OutputFormat::Kind::speakers:
    case flyvane::OutputFormat::Kind::ambisonic:
        return true;
    case flyvane::OutputFormat::Kind::stereo:
        return space.load(relaxed) == 1 || path.load(relaxed) == 1;
    case flyvane::OutputFormat::Kind::mono:
        return path.load(relaxed) == 1;
    }

    return false;
}

// A change of renderer waits for the wet signal to fade out, then the other one fades in.
flyvane::PassRenderer& FlyvaneAudioProcessor::followSpace()
{
    const auto length = juce::jmax(1, static_cast<int>(CrossFader::defaultFadeSeconds * sampleRate.load()));
    const auto wanted = wantsSpace();

    if (wanted != rendersInSpace && switching != Switching::out)
    {
        switchPosition = switching == Switching::in ? juce::jmax(0, length - switchPosition) : 0;
        switching = Switching::out;
    }
    else if (wanted == rendersInSpace && switching == Switching::out)
    {
        switchPosition = juce::jmax(0, length - switchPosition);
        switching = Switching::in;
    }

    return rendersInSpace ? static_cast<flyvane::PassRenderer&>(spatial) : cues;
}

void FlyvaneAudioProcessor::rampSwitch(int numSamples)
{
    if (switching == Switching::none)
        return;

    const auto length = juce::jmax(1, static_cast<int>(CrossFader::defaultFadeSeconds * sampleRate.load()));
    const auto channels = juce::jmin(wetBuffer.getNumChannels(), juce::jmax(getTotalNumOutputChannels(), 1));
    const auto out = switching == Switching::out;

    for (auto c = 0; c < channels; ++c)
    {
        auto* samples = wetBuffer.getWritePointer(c);

        for (auto k = 0; k < numSamples; ++k)
        {
            const auto a =
                juce::jlimit(0.0f, 1.0f, static_cast<float>(switchPosition + k) / static_cast<float>(length));
            samples[k] *= out ? 1.0f - a : a;
        }
    }

    switchPosition += numSamples;

    if (switchPosition < length)
        return;

    // Out: the other renderer starts from fresh history and fades in from the next slice.
    if (out)
    {
        rendersInSpace = !rendersInSpace;
        (rendersInSpace ? static_cast<flyvane::PassRenderer&>(spatial) : cues).restart();
        switching = Switching::in;
    }
    else
    {
        switching = Switching::none;
    }

    switchPosition = 0;
}

// Ambisonics carry the dry pair as two sources at +-30 degrees, encoded in place.
void FlyvaneAudioProcessor::ambisonicDry(juce::AudioBuffer<float>& buffer, int first, int numSamples)
{
    const auto channels = numProcessedChannels(buffer);
    dryPair.copyFrom(0, 0, buffer, 0, first, numSamples);
    dryPair.copyFrom(1, 0, buffer, mainInputs > 1 ? 1 : 0, first, numSamples);
    const auto* left = dryPair.getReadPointer(0);
    const auto* right = dryPair.getReadPointer(1);

    for (auto c = 0; c < channels && c < flyvane::AmbisonicEncoder::maxChannels; ++c)
    {
        auto* samples = buffer.getWritePointer(c, first);
        const auto l = dryLeftGains[static_cast<size_t>(c)], r = dryRightGains[static_cast<size_t>(c)];

        for (auto k = 0; k < numSamples; ++k)
            samples[k] = l * left[k] + r * right[k];
    }
}

void FlyvaneAudioProcessor::mixAndOutputStage(juce::AudioBuffer<float>& buffer, int first, int numSamples)
{
    const auto mixPercent = mix.load(std::memory_order_relaxed);
    const auto gain = juce::Decibels::decibelsToGain(output.load(std::memory_order_relaxed));

    if (outputKind == flyvane::OutputFormat::Kind::ambisonic)
    {
        ambisonicDry(buffer, first, numSamples);
        std::array<float*, flyvane::AmbisonicEncoder::maxChannels> dry {};
        const auto channels = juce::jmin(numProcessedChannels(buffer), flyvane::AmbisonicEncoder::maxChannels);

        for (auto c = 0; c < channels; ++c)
            dry[static_cast<size_t>(c)] = buffer.getWritePointer(c, first);

        flyvane::ambisonicMixAndOutputStage(dry.data(), wetBuffer.getArrayOfReadPointers(), channels, numSamples,
                                            mixPercent, gain);
        return;
    }

    // A mono source on a speaker layout is dry in both front speakers, as a stereo pair would be.
    if (outputKind == flyvane::OutputFormat::Kind::speakers && mainInputs == 1 && numProcessedChannels(buffer) > 1)
        buffer.copyFrom(1, first, buffer, 0, first, numSamples);

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        flyvane::mixAndOutputStage(buffer.getWritePointer(channel, first), wetBuffer.getReadPointer(channel),
                                   numSamples, mixPercent, gain);
}

void FlyvaneAudioProcessor::startPass()
{
    flyvane::startPass(engine);
}

// Hosts render this long past the end of a region: the longest Doppler delay and the reverb's tail.
double FlyvaneAudioProcessor::getTailLengthSeconds() const
{
    return flyvane::StereoRenderer::tailSeconds();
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

flyvane::Course FlyvaneAudioProcessor::currentCourse() const
{
    const auto relaxed = std::memory_order_relaxed;
    return { angle.load(relaxed), distance.load(relaxed), height.load(relaxed),
             path.load(relaxed) == 1 ? flyvane::Path::orbit : flyvane::Path::line };
}

flyvane::OutputFormat FlyvaneAudioProcessor::getOutputFormat() const
{
    return flyvane::OutputFormat::of(getChannelLayoutOfBus(false, 0));
}

void FlyvaneAudioProcessor::updateParameters()
{
    const auto read = [this](const juce::String& id) { return apvts.getRawParameterValue(id)->load(); };

    angle = read(angleID);
    noteValue = static_cast<int>(read(speedBpmID));
    speedFree = read(speedFreeID);
    speedSync = read(speedSyncID) != 0.0f;
    vol = read(volID);
    pitch = read(pitchID);
    verb = read(verbID);
    input = read(inputID);
    mix = read(mixID);
    output = read(outputID);
    start = static_cast<int>(read(startID));
    trigger = static_cast<int>(read(triggerID));
    threshold = read(thresholdID);
    distance = read(distanceID);
    height = read(heightID);
    path = static_cast<int>(read(pathID));
    space = static_cast<int>(read(spaceID));
}

void FlyvaneAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == flyID)
        noteFly(newValue >= 0.5f);

    updateParameters();
}

void FlyvaneAudioProcessor::noteFly(bool down)
{
    if (!down)
        flyHeld = false;
    else if (!flyHeld.exchange(true))
        flyPresses.fetch_add(1, std::memory_order_relaxed);
}

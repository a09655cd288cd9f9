#include "FlybyEngine.h"
#include "dsp/GainStages.h"
#include "space/AmbisonicOutputStage.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// An onset holds off the next for at least this long, however short the pass.
constexpr double shortestHoldSeconds = 0.05;

// Until the host prepares the engine, blocks are played in slices of this size.
constexpr int defaultChannels = 2;
constexpr int defaultFrames = 4096;

// A host that announces a huge block does not get a huge buffer; such blocks are sliced.
constexpr int largestFrames = 65536;

// The detector listens to this many channels at most.
constexpr int mostListened = 8;

// The song's position a number of frames later, at the host's tempo.
SongTime advanced(SongTime song, int frames, double sampleRate)
{
    if (song.ppq && isUsableTempo(song.tempo))
        song.ppq = *song.ppq + static_cast<double>(frames) * static_cast<double>(song.tempo) / (60.0 * sampleRate);

    if (song.samples)
        song.samples = *song.samples + frames;

    return song;
}
} // namespace

float usableSampleRate(double requested, float last)
{
    const auto rate = static_cast<float>(requested);
    return std::isfinite(rate) && rate > 0.0f ? rate : last;
}

FlybyEngine::FlybyEngine()
    : passSettings(settings.passSettings(rate.load())), wetChannels(defaultChannels), wetFrames(defaultFrames),
      wet(static_cast<std::size_t>(defaultChannels * defaultFrames), 0.0f)
{
    for (int c = 0; c < wetChannels; ++c)
        wetPointers.push_back(wet.data() + c * wetFrames);

    slicePointers.assign(wetPointers.size(), nullptr);
    clock.prepare(rate.load(), defaultChannels);
}

void FlybyEngine::prepare(float sampleRate, int maxBlockFrames, const EngineLayout& layout,
                          const EngineSettings& newSettings, int earTaps)
{
    rate = sampleRate;
    prepared = true;
    settings = newSettings;
    passSettings = settings.passSettings(sampleRate);

    wetFrames = maxBlockFrames > 0 ? std::min(maxBlockFrames, largestFrames) : defaultFrames;
    wetChannels = std::max(defaultChannels, layout.numChannels);
    wet.assign(static_cast<std::size_t>(wetChannels) * static_cast<std::size_t>(wetFrames), 0.0f);
    wetPointers.assign(static_cast<std::size_t>(wetChannels), nullptr);
    slicePointers.assign(wetPointers.size(), nullptr);

    for (int c = 0; c < wetChannels; ++c)
        wetPointers[static_cast<std::size_t>(c)] = wet.data() + static_cast<std::size_t>(c * wetFrames);

    startPass(running, passSettings);

    for (auto* fade : { &running.fadeInLeft, &running.fadeInRight, &running.fadeOutLeft, &running.fadeOutRight })
        fade->sampleRate = sampleRate;

    // Speakers and Ambisonics always play through the renderer in space: the stereo design there
    // never plays, and needs no line for each of their channels.
    outputKind = layout.output.kind;
    const auto alwaysInSpace =
        outputKind == SpatialOutput::Kind::speakers || outputKind == SpatialOutput::Kind::ambisonic;
    stereo.prepare(sampleRate, alwaysInSpace ? std::min(wetChannels, 2) : wetChannels, settings.pitch, settings.verb);

    const auto inputs = std::max(1, layout.numInputs);
    spatial.prepare(sampleRate, layout.output, inputs, settings.pitch, settings.verb, earTaps);
    rendererSwitch.prepare(sampleRate, wanted());
    spatial.setBinaural(wanted().binaural);
    dryLayout.prepare(layout.output, inputs, wetFrames);
    clock.prepare(sampleRate, wetChannels);
    cueSources.prepare(sampleRate);
}

void FlybyEngine::process(const EngineBlock& block, const EngineSettings& newSettings, const SongTime& song,
                          const int* noteOns, int numNoteOns)
{
    settings = newSettings;
    passSettings = settings.passSettings(rate.load(relaxed));
    spatial.setHrtf(block.hrtf);

    const auto numFrames = std::max(block.numFrames, 0);
    const auto cues = cueSources.ofBlock(settings.start, noteOns, numNoteOns, numFrames);
    const auto channels = std::clamp(block.numChannels, 0, wetChannels);

    // Slicing changes nothing audible: everything runs sample by sample, the tempo is read once
    // per block, and cues keep their frames.
    for (auto first = 0; first < numFrames; first += wetFrames)
    {
        const Slice slice { first, std::min(wetFrames, numFrames - first), channels };
        playSlice(block, slice, advanced(song, first, rate.load(relaxed)), cues.within(first, slice.numFrames));
    }
}

void FlybyEngine::playSlice(const EngineBlock& block, const Slice& slice, const SongTime& song, CueFrames cues)
{
    for (int c = 0; c < slice.numChannels; ++c)
        slicePointers[static_cast<std::size_t>(c)] = block.channels[c] + slice.first;

    // Onsets cue passes only in "Cue"; elsewhere the detector just keeps its envelope current.
    if (const auto heard = listenForOnsets(block, slice, song); settings.start == StartMode::cue && heard.count > 0)
        cues = CueFrames::merged(cues, heard);

    inputStage(block, slice);

    silenceBeyondInput(block, slice);
    copyToWet(slice);

    const auto course = settings.course();
    stereo.setCourse(course);
    spatial.setCourse(course);
    spatial.setFadesAtEnds(settings.start == StartMode::cue);

    clock.process(running, passSettings, followSpace(), wetPointers.data(), slice.numChannels, slice.numFrames,
                  settings.start, song, cues.frames.data(), cues.count, settings.pitch, settings.verb);
    cuesStarted.store(clock.cuesTaken(), relaxed);
    waitingForCue.store(clock.isWaitingForCue(), relaxed);

    if (rendererSwitch.fade(wetPointers.data(), std::min(wetChannels, std::max(slice.numChannels, 1)), slice.numFrames))
        (rendererSwitch.rendersInSpace() ? static_cast<PassRenderer&>(spatial) : stereo).restart();

    mixAndOutputStage(slice);
}

// "input" is read once per block: host automation arrives between blocks anyway, and the gain
// costs one power of ten per slice instead of one per sample. Channels beyond the input's are
// silent: nothing to scale there.
void FlybyEngine::inputStage(const EngineBlock& block, const Slice& slice)
{
    const auto gain = decibelsToGain(settings.input);
    const auto channels = std::min(slice.numChannels, std::max(block.numInputs, 1));

    for (int c = 0; c < channels; ++c)
        flyvane::inputStage(slicePointers[static_cast<std::size_t>(c)], slice.numFrames, gain);
}

// With "trigger" at Audio: the onsets in the sidechain when the host feeds it, else in the input
// after the input's gain and before its clipper, so that the threshold is the level a host's meter
// shows at the input, moved by "input" (the clipper's small-signal gain would lift it by 3.5 dB,
// and keep a quiet tone under the hits from re-arming the detector). An onset holds the next off
// for a pass, and at least 50 ms, so that one hit cues one pass and a ringing note does not cue
// again.
CueFrames FlybyEngine::listenForOnsets(const EngineBlock& block, const Slice& slice, const SongTime& song)
{
    const auto fromSidechain = block.sidechain != nullptr && block.sidechainChannels > 0;
    const auto* const* source = fromSidechain ? block.sidechain : block.channels;
    const auto channels =
        std::min(fromSidechain ? block.sidechainChannels : std::min(block.numInputs, slice.numChannels), mostListened);
    std::array<const float*, mostListened> pointers {};

    for (int c = 0; c < channels; ++c)
        pointers[static_cast<std::size_t>(c)] = source[c] + slice.first;

    const auto sampleRate = rate.load(relaxed);
    const auto tempo = isUsableTempo(song.tempo) ? song.tempo : running.bpm.load(relaxed);
    const auto passFrames =
        passLength(settings.speedSync, settings.speedFree, noteValueAt(settings.noteValue).beats, tempo, sampleRate);
    const auto shortest = static_cast<int>(shortestHoldSeconds * sampleRate);
    const auto gain = fromSidechain ? 1.0f : decibelsToGain(settings.input);

    return cueSources.listen(settings.audioTrigger, pointers.data(), channels, slice.numFrames, settings.threshold,
                             std::max(passFrames, shortest), gain);
}

// A sidechain shares the block with the outputs beyond the main input's channels: it has been
// heard, and plays in none of them.
void FlybyEngine::silenceBeyondInput(const EngineBlock& block, const Slice& slice)
{
    for (auto c = std::max(block.numInputs, 0); c < slice.numChannels; ++c)
        std::fill_n(slicePointers[static_cast<std::size_t>(c)], slice.numFrames, 0.0f);
}

void FlybyEngine::copyToWet(const Slice& slice)
{
    for (int c = 0; c < slice.numChannels; ++c)
        std::copy_n(slicePointers[static_cast<std::size_t>(c)], slice.numFrames,
                    wetPointers[static_cast<std::size_t>(c)]);
}

// The stereo design's pan plays on a stereo or mono track with a line in Stereo space; everything
// else is placed in space.
bool FlybyEngine::wantsSpace() const
{
    // Until the host prepares the engine there is nothing to place the pass in.
    if (!prepared)
        return false;

    switch (outputKind)
    {
    case SpatialOutput::Kind::speakers:
    case SpatialOutput::Kind::ambisonic:
        return true;
    case SpatialOutput::Kind::stereo:
    case SpatialOutput::Kind::binaural:
        return settings.binaural || settings.path == Path::orbit;
    case SpatialOutput::Kind::mono:
        return settings.path == Path::orbit;
    }

    return false;
}

// The ears are a choice only in space on a stereo track.
RendererSwitch::Choice FlybyEngine::wanted() const
{
    const auto inSpace = wantsSpace();
    const auto twoOutputs = outputKind == SpatialOutput::Kind::stereo || outputKind == SpatialOutput::Kind::binaural;
    return { inSpace, inSpace && twoOutputs && settings.binaural };
}

// The ears and the pan by side change only where the switch has faded the wet signal out.
PassRenderer& FlybyEngine::followSpace()
{
    const auto playing = rendererSwitch.follow(wanted());
    spatial.setBinaural(playing.binaural);
    return playing.inSpace ? static_cast<PassRenderer&>(spatial) : stereo;
}

// "mix" and "output" are read once per block, as "input" is.
void FlybyEngine::mixAndOutputStage(const Slice& slice)
{
    const auto gain = decibelsToGain(settings.output);
    auto* const* io = slicePointers.data();
    dryLayout.layOut(io, slice.numChannels, slice.numFrames);

    if (outputKind == SpatialOutput::Kind::ambisonic)
    {
        ambisonicMixAndOutputStage(io, wetPointers.data(), std::min(slice.numChannels, AmbisonicEncoder::maxChannels),
                                   slice.numFrames, settings.mix, gain);
        return;
    }

    for (int c = 0; c < slice.numChannels; ++c)
        flyvane::mixAndOutputStage(io[c], wetPointers[static_cast<std::size_t>(c)], slice.numFrames, settings.mix,
                                   gain);
}

void FlybyEngine::pressFly()
{
    cueSources.pressFly();
}

Pass& FlybyEngine::pass()
{
    return running;
}

const Pass& FlybyEngine::pass() const
{
    return running;
}

bool FlybyEngine::isWaitingForCue() const
{
    return waitingForCue.load(relaxed);
}

unsigned FlybyEngine::cuesHeard() const
{
    return cuesStarted.load(relaxed);
}

float FlybyEngine::sampleRate() const
{
    return rate.load(relaxed);
}

double FlybyEngine::tailSeconds()
{
    return StereoRenderer::tailSeconds();
}
} // namespace flyvane

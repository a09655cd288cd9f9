/*
 * Renders one audio file through a FlyvaneAudioProcessor the way a playing host would. renderFile
 * runs the steps in order, and the first failed juce::Result ends the render. It checks the paths,
 * opens INPUT and any sidechain, turns cues into sample frames, then prepares the processor: bus
 * layout, state, preset, settings, play head, prepareToPlay, and finally the wait for the HRTF
 * set. writeAudio streams blocks from process into a hidden temporary file beside OUTPUT,
 * collecting plot data along the way, and renames that file over OUTPUT only after the writer has
 * finished. writePlot then encodes a PNG and replaces the plot file the same way.
 */
#include "Renderer.h"

#include "AmbisonicDirection.h"
#include "CheckedOutputStream.h"
#include "CueTimes.h"
#include "FactoryPresets.h"
#include "HostPlayHead.h"
#include "LevelEnvelope.h"
#include "LevelPlot.h"
#include "OutputChannels.h"
#include "PluginProcessor.h"
#include "PresetStore.h"
#include "StateReader.h"
#include "WavLength.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace flyvane::render
{
namespace
{
// What the plot is drawn from, gathered block by block: each channel's level, and for Ambisonics
// the direction heard.
struct PlotData
{
    // Sized in renderFile from the output channel count, the total sample count (input plus tail)
    // and the plot's column count.
    LevelEnvelope levels;
    // Engaged only when the output set has an Ambisonic order above zero; writePlot then draws
    // with drawAmbisonic instead of per-channel levels.
    std::optional<AmbisonicDirection> direction;

    // startSample is the block's offset from the first sample of INPUT, passed unchanged to both
    // collectors.
    void add(const juce::AudioBuffer<float>& block, juce::int64 startSample)
    {
        levels.add(block, startSample);

        if (direction)
            direction->add(block, startSample);
    }
};

using Fail = juce::Result;

std::filesystem::path toPath(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

// The same file through links, "..", or a second hard link counts as the same.
bool isSameFile(const juce::File& a, const juce::File& b)
{
    // equivalent reports an error when a path does not exist yet, such as a new OUTPUT, so that
    // case falls through to the canonical comparison.
    std::error_code error;

    if (std::filesystem::equivalent(toPath(a), toPath(b), error))
        return true;

    std::error_code errorA, errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(toPath(a), errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(toPath(b), errorB);
    // weakly_canonical also works for paths that do not exist yet; if either call fails, plain
    // juce::File equality decides.
    return !errorA && !errorB ? canonicalA == canonicalB : a == b;
}

// The checks run in a fixed order: a folder is refused even with --force, an existing file only
// without it, and the parent folder must already exist.
juce::Result checkTarget(const juce::File& target, const juce::String& role, bool force)
{
    if (target.isDirectory())
        return Fail::fail(role + " is a folder: " + target.getFullPathName());

    if (target.exists() && !force)
        return Fail::fail(role + " exists (use --force to overwrite): " + target.getFullPathName());

    if (!target.getParentDirectory().isDirectory())
        return Fail::fail("no such folder for " + role + ": " + target.getParentDirectory().getFullPathName());

    return juce::Result::ok();
}

juce::Result checkFiles(const Options& options)
{
    if (!options.input.existsAsFile())
        return Fail::fail(options.input.isDirectory() ? "INPUT is a folder: " + options.input.getFullPathName()
                                                      : "no such INPUT file: " + options.input.getFullPathName());

    // Checked before checkTarget, so INPUT is refused as OUTPUT even with --force.
    if (isSameFile(options.input, options.output))
        return Fail::fail("OUTPUT is the INPUT file; choose another name: " + options.output.getFullPathName());

    if (auto result = checkTarget(options.output, "OUTPUT", options.force); result.failed())
        return result;

    // The sidechain is only compared with OUTPUT, and only when one was given.
    if (options.sidechain != juce::File() && isSameFile(options.sidechain, options.output))
        return Fail::fail("OUTPUT is the sidechain's file; choose another name: " + options.output.getFullPathName());

    if (options.plot == juce::File())
        return juce::Result::ok();

    if (!options.plot.hasFileExtension("png"))
        return Fail::fail("--plot needs a .png file name: " + options.plot.getFullPathName());

    // Same-file checks cover links, so a plot path that reaches INPUT or OUTPUT another way is
    // also refused.
    if (isSameFile(options.plot, options.input) || isSameFile(options.plot, options.output))
        return Fail::fail("--plot must name a file other than INPUT and OUTPUT");

    return checkTarget(options.plot, "the plot file", options.force);
}

// An empty File means no --state was given. The state is restored before any preset or --set, so
// those change it rather than being overwritten by it.
juce::Result loadState(FlyvaneAudioProcessor& processor, const juce::File& stateFile)
{
    if (stateFile == juce::File())
        return juce::Result::ok();

    juce::MemoryBlock block;

    if (!stateFile.existsAsFile() || !stateFile.loadFileAsData(block))
        return Fail::fail("cannot read the --state file: " + stateFile.getFullPathName());

    auto state = flyvane::readState(block.getData(), block.getSize());

    if (!state)
        return Fail::fail("not a Flyvane state: " + stateFile.getFullPathName());

    processor.restoreState(std::move(*state));
    return juce::Result::ok();
}

// A state that names the user's own HRTF set plays through it from the first sample: the set is
// read and made before rendering starts, and one that cannot be used ends the render with the
// reason, rather than a render through another set than the state names.
juce::Result waitForHrtfSet(FlyvaneAudioProcessor& processor)
{
    // Read before the wait so the timeout message can name the file.
    const auto file = processor.getHrtfFile();

    // Reading a file ends within the SOFA reader's own time limit; this is a backstop.
    if (!processor.waitForHrtfSet(std::chrono::minutes(5)))
        return Fail::fail("the HRTF set took too long to read: " + file);

    const auto status = processor.getHrtfStatus();

    // Success is recognised by the exact status text. For example, file "/x/room.sofa" must give
    // "Playing through room.sofa.". With no file named, any status is accepted.
    if (file.isEmpty() || status == "Playing through " + juce::File(file).getFileName() + ".")
        return juce::Result::ok();

    // The reason is the status up to the fallback sentence; if that sentence is absent, JUCE
    // returns the whole status.
    return Fail::fail("cannot use the HRTF set the state names: " +
                      status.upToLastOccurrenceOf(" Playing through the built-in set.", false, false));
}

juce::Result loadPreset(FlyvaneAudioProcessor& processor, const juce::String& name)
{
    if (name.isEmpty())
        return juce::Result::ok();

    // Factory names are searched first, so a user preset with the same name as a factory preset is
    // not reached here.
    if (const auto index = flyvane::findFactoryPreset(name.toStdString()); index >= 0)
    {
        processor.loadFactoryPreset(index);
        return juce::Result::ok();
    }

    // A fresh PresetStore per call; when it has no state, its problem text becomes the error.
    auto loaded = flyvane::PresetStore().load(name);

    if (!loaded.state)
        return Fail::fail("cannot use the preset: " + loaded.problem);

    processor.loadUserPreset(loaded.name, std::move(*loaded.state));
    return juce::Result::ok();
}

// True for any --set of the start parameter, whatever value it gives.
bool setsStart(const Options& options)
{
    return std::any_of(options.settings.begin(), options.settings.end(),
                       [](const auto& setting) { return setting.first == startID; });
}

juce::Result applySettings(FlyvaneAudioProcessor& processor, const Options& options, bool hasCues,
                           const RenderHooks& hooks)
{
    // Cues would go unheard in any other mode; an explicit --set start still wins.
    if (hasCues && !setsStart(options))
    {
        auto* start = processor.apvts.getParameter(startID);
        start->setValueNotifyingHost(start->convertTo0to1(static_cast<float>(flyvane::StartMode::cue)));
    }

    // Each setting is applied in turn, so a later value for the same ID replaces an earlier one.
    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = processor.apvts.getParameter(id);

        if (parameter == nullptr)
            return Fail::fail("unknown parameter '" + id + "'");

        const auto& range = parameter->getNormalisableRange();
        // Out-of-range values are clamped rather than refused. For example, a range of 0 to 1 and
        // value 1.5 set 1 and warn "…=1.5 is outside 0 to 1; using 1".
        const auto clamped = juce::jlimit(range.start, range.end, static_cast<float>(value));

        if (static_cast<double>(clamped) != value && hooks.warning)
            hooks.warning(id + "=" + juce::String(value) + " is outside " + juce::String(range.start) + " to " +
                          juce::String(range.end) + "; using " + juce::String(clamped));

        parameter->setValueNotifyingHost(range.convertTo0to1(clamped));
    }

    return juce::Result::ok();
}

// The input's depth when the output format can hold it, else the nearest deeper one, else its deepest.
int chooseBitDepth(juce::AudioFormat& format, int wanted)
{
    // Example: for depths {16, 24}, wanted 24 gives 24, wanted 20 gives 24, wanted 32 gives 24
    // (the last listed), and wanted 8 gives 16. An empty list keeps wanted. The search assumes the
    // list is ascending.
    const auto depths = format.getPossibleBitDepths();

    if (depths.contains(wanted) || depths.isEmpty())
        return wanted;

    for (const auto depth : depths)
        if (depth > wanted)
            return depth;

    return depths.getLast();
}

std::unique_ptr<juce::OutputStream> openStream(const RenderHooks& hooks, const juce::File& file)
{
    if (hooks.openOutput)
        return hooks.openOutput(file);

    return std::make_unique<juce::FileOutputStream>(file);
}

// formats is declared first, so it is destroyed after the readers it created.
struct Source
{
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatReader> sidechain;

    int sidechainChannels() const
    {
        return sidechain != nullptr ? static_cast<int>(sidechain->numChannels) : 0;
    }
};

// A mono or stereo file that the renderer can read, named as `role` in messages; a WAV only as far
// as the file goes.
juce::Result openAudio(juce::AudioFormatManager& formats, std::unique_ptr<juce::AudioFormatReader>& reader,
                       const juce::File& file, const juce::String& role, const RenderHooks& hooks)
{
    // reset drops any reader already held before the new one is created.
    reader.reset(formats.createReaderFor(file));

    if (reader == nullptr)
        return Fail::fail("cannot read " + role + " as WAV, AIFF or FLAC audio: " + file.getFullPathName());

    const auto channels = static_cast<int>(reader->numChannels);

    if (channels != 1 && channels != 2)
        return Fail::fail(role + " has " + juce::String(channels) + " channels; only mono and stereo are supported");

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return Fail::fail(role + " has no usable sample rate or length: " + file.getFullPathName());

    juce::String shortened;

    // boundToFile may change reader and fills shortened with a message; a non-empty message is
    // only a warning, while a failed result ends the render.
    if (auto result = boundToFile(reader, file, role, shortened); result.failed())
        return result;

    if (shortened.isNotEmpty() && hooks.warning)
        hooks.warning(shortened);

    return juce::Result::ok();
}

juce::Result openInput(Source& source, const Options& options, const RenderHooks& hooks)
{
    // The same manager later finds OUTPUT's format in writeAudio, so the basic formats must be
    // registered before both.
    source.formats.registerBasicFormats();

    if (auto result = openAudio(source.formats, source.reader, options.input, "INPUT", hooks); result.failed())
        return result;

    if (options.sidechain == juce::File())
        return juce::Result::ok();

    if (!options.sidechain.existsAsFile())
        return Fail::fail("no such --sidechain file: " + options.sidechain.getFullPathName());

    if (auto result = openAudio(source.formats, source.sidechain, options.sidechain, "the sidechain", hooks);
        result.failed())
        return result;

    // The two files are read at the same sample positions, so their rates must match exactly.
    if (source.sidechain->sampleRate != source.reader->sampleRate)
        return Fail::fail("the sidechain's sample rate (" + juce::String(source.sidechain->sampleRate) +
                          " Hz) differs from INPUT's (" + juce::String(source.reader->sampleRate) + " Hz)");

    return juce::Result::ok();
}

juce::Result prepareProcessor(FlyvaneAudioProcessor& processor, HostPlayHead& playHead, int numChannels,
                              int sidechainChannels, double sampleRate, const Options& options, bool hasCues,
                              const RenderHooks& hooks)
{
    // numChannels is the main input count from mainInputsFor, which may differ from the file's own
    // channel count.
    const auto set = channelSetOf(numChannels);
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = set;
    layout.outputBuses.getReference(0) = outputSetFor(options, numChannels);

    // The sidechain bus is set only if the processor has a second input bus; with no sidechain,
    // channelSetOf gets 0.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference(1) = channelSetOf(sidechainChannels);

    if (!processor.setBusesLayout(layout))
        return Fail::fail("Flyvane refused a " + set.getDescription() + " to " +
                          layout.getMainOutputChannelSet().getDescription() + " layout");

    if (auto result = loadState(processor, options.state); result.failed())
        return result;

    if (auto result = loadPreset(processor, options.preset); result.failed())
        return result;

    if (auto result = applySettings(processor, options, hasCues, hooks); result.failed())
        return result;

    // The play head and block size are in place before prepareToPlay. The HRTF wait comes last
    // because the loaded state decides which set is read.
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.prepareToPlay(sampleRate, options.blockSize);
    return waitForHrtfSet(processor);
}

// Writes the whole file through writer, block by block as a host's audio callback would run.
// The cues that fall in a block, as note-ons at their frames: what a DAW's MIDI track would send.
void addCues(juce::MidiBuffer& midi, const std::vector<juce::int64>& cues, juce::int64 position, int numSamples)
{
    // cues must be sorted ascending for lower_bound. Example: position 1024, 512 samples and a cue
    // at 1300 put a note-on at frame 276; a cue at 1536 waits for the next block.
    const auto first = std::lower_bound(cues.begin(), cues.end(), position);

    for (auto cue = first; cue != cues.end() && *cue < position + numSamples; ++cue)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)),
                      static_cast<int>(*cue - position));
}

juce::Result process(FlyvaneAudioProcessor& processor, HostPlayHead& playHead, Source& source,
                     juce::AudioFormatWriter& writer, const std::vector<int>& fileOrder, PlotData* plot,
                     const std::vector<juce::int64>& cues, const Options& options, const RenderHooks& hooks)
{
    auto& reader = *source.reader;
    const auto fileChannels = static_cast<int>(reader.numChannels);
    const auto numChannels = mainInputsFor(options, fileChannels);
    const auto sidechainChannels = source.sidechainChannels();
    const auto inputLength = reader.lengthInSamples;
    // Tail samples have no input behind them and are fed as silence. For example, 1.5 s at 48000
    // Hz adds 72000 samples.
    const auto tailLength = static_cast<juce::int64>(std::llround(options.tailSeconds * reader.sampleRate));
    const auto total = inputLength + tailLength;

    // The input's channels, then the sidechain's, as a host lays out the buses in its buffer; the
    // outputs overlay them from the first.
    const auto outputs = outputSetFor(options, numChannels).size();
    // The buffer must hold both input buses and all outputs. For example, mono input, a stereo
    // sidechain and four Ambisonic outputs give max(1 + 2, 4) = 4 channels.
    const auto width = juce::jmax(numChannels + sidechainChannels, outputs);
    juce::AudioBuffer<float> buffer(width, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total;)
    {
        // Only the last block is shorter: total 1000 with blockSize 512 gives 512, then 488.
        const auto numSamples = static_cast<int>(juce::jmin<juce::int64>(options.blockSize, total - position));
        // This is 0 throughout the tail and partial in the block where INPUT ends.
        const auto fromInput = static_cast<int>(juce::jlimit<juce::int64>(0, numSamples, inputLength - position));
        // Keeps the allocation, but the contents are cleared, so tail samples and any channels not
        // read are silence.
        buffer.setSize(width, numSamples, false, false, true);
        buffer.clear();

        // useRightChan is false for a mono file, so only channel 0 is filled from it.
        if (fromInput > 0 && !reader.read(&buffer, 0, fromInput, position, true, fileChannels > 1))
            return Fail::fail("cannot read INPUT at sample " + juce::String(position));

        // When the main input has more channels than the file, each extra channel copies channel
        // 0; for example, a mono file feeding a stereo bus.
        for (int c = fileChannels; c < numChannels; ++c)
            buffer.copyFrom(c, 0, buffer, 0, 0, fromInput);

        if (sidechainChannels > 0)
        {
            const auto fromSidechain = static_cast<int>(
                juce::jlimit<juce::int64>(0, numSamples, source.sidechain->lengthInSamples - position));
            // A view onto the buffer's channels just after the main inputs, so the sidechain is
            // read in place.
            juce::AudioBuffer<float> sidechain(buffer.getArrayOfWritePointers() + numChannels, sidechainChannels,
                                               numSamples);

            if (fromSidechain > 0 &&
                !source.sidechain->read(&sidechain, 0, fromSidechain, position, true, sidechainChannels > 1))
                return Fail::fail("cannot read the sidechain at sample " + juce::String(position));
        }

        // The play head is moved before processBlock, so the processor sees this block's position.
        playHead.setPosition(position);
        addCues(midi, cues, position, numSamples);
        processor.processBlock(buffer, midi);
        // Cleared so this block's note-ons are not sent again with the next block.
        midi.clear();

        // The processor's outputs are the buffer's first channels, viewed without copying.
        const juce::AudioBuffer<float> output(buffer.getArrayOfWritePointers(), outputs, numSamples);

        if (plot != nullptr)
            plot->add(output, position);

        // fileOrder maps each file channel to a buffer channel; at most 16 are mapped.
        std::array<float*, 16> inFileOrder {};

        for (size_t c = 0; c < fileOrder.size() && c < inFileOrder.size(); ++c)
            inFileOrder[c] = buffer.getWritePointer(fileOrder[c]);

        const juce::AudioBuffer<float> toFile(inFileOrder.data(), static_cast<int>(fileOrder.size()), numSamples);

        // Layouts wider than stereo are written in the file format's channel order, and mono or
        // stereo in the processor's own order.
        if (!writer.writeFromAudioSampleBuffer(fileOrder.size() > 2 ? toFile : output, 0, numSamples))
            return Fail::fail("cannot write OUTPUT (is the disk full?): " + options.output.getFullPathName());

        position += numSamples;

        if (hooks.progress)
            hooks.progress(static_cast<double>(position) / static_cast<double>(total));
    }

    // With empty input and no tail the loop never runs, so progress is reported once as complete.
    if (hooks.progress && total == 0)
        hooks.progress(1.0);

    return juce::Result::ok();
}

juce::Result writeAudio(Source& source, FlyvaneAudioProcessor& processor, HostPlayHead& playHead, PlotData* plot,
                        const std::vector<juce::int64>& cues, const Options& options, const RenderHooks& hooks)
{
    auto* format = source.formats.findFormatForFileExtension(options.output.getFileExtension());

    if (format == nullptr)
        return Fail::fail("OUTPUT must end in .wav, .aif, .aiff or .flac: " + options.output.getFullPathName());

    auto& reader = *source.reader;
    const auto inputDepth = static_cast<int>(reader.bitsPerSample);
    // The file keeps INPUT's depth unless the format lacks it.
    const auto depth = chooseBitDepth(*format, inputDepth);

    if (depth != inputDepth && hooks.warning)
        hooks.warning(format->getFormatName() + " cannot hold " + juce::String(inputDepth) + "-bit samples; writing " +
                      juce::String(depth) + "-bit");

    // JUCE deletes the temporary file when temp is destroyed unless it has been moved over OUTPUT,
    // so every early return leaves the target untouched.
    const juce::TemporaryFile temp(options.output, juce::TemporaryFile::useHiddenFile);
    bool writeFailed = false;
    {
        // The wrapped stream sets writeFailed; testing the flag at once catches a file that could
        // not be created.
        auto stream = std::make_unique<CheckedOutputStream>(openStream(hooks, temp.getFile()), writeFailed);

        if (writeFailed)
            return Fail::fail("cannot create a file in " + options.output.getParentDirectory().getFullPathName());

        const auto outputSet = outputSetFor(options, static_cast<int>(reader.numChannels));
        const auto [fileSet, fileOrder] = fileLayoutOf(outputSet, *format);
        // Mono and stereo use the channel-count overload; wider output gives the format the
        // channel set from fileLayoutOf.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            outputSet.size() <= 2
                ? format->createWriterFor(stream.get(), reader.sampleRate, static_cast<unsigned>(outputSet.size()),
                                          depth, juce::StringPairArray(), 0)
                : format->createWriterFor(stream.get(), reader.sampleRate, fileSet, depth, juce::StringPairArray(), 0));

        // A null writer after a failed write means the header could not be written, which is
        // reported as a write error rather than an unsupported format.
        if (writer == nullptr && writeFailed)
            return Fail::fail("cannot write OUTPUT (is the disk full?): " + options.output.getFullPathName());

        if (writer == nullptr)
            return Fail::fail(format->getFormatName() + " cannot be written at " + juce::String(reader.sampleRate) +
                              " Hz, " + juce::String(depth) + " bits");

        // Until this point the unique_ptr still deletes the stream on an early return.
        stream.release(); // the writer owns it now

        if (auto result = process(processor, playHead, source, *writer, fileOrder, plot, cues, options, hooks);
            result.failed())
            return result;
    } // the writer finishes the header or trailer here

    // Checked after the writer is destroyed, because the header or trailer it writes then can also
    // fail.
    if (writeFailed)
        return Fail::fail("cannot write OUTPUT (is the disk full?): " + options.output.getFullPathName());

    if (!temp.overwriteTargetFileWithTemporary())
        return Fail::fail("cannot replace OUTPUT: " + options.output.getFullPathName());

    return juce::Result::ok();
}

juce::String tempoText(double bpm)
{
    // Whole tempos print without decimals and others with two: 120.0 gives "120", 93.5 gives
    // "93.50".
    return bpm == std::floor(bpm) ? juce::String(static_cast<juce::int64>(bpm)) : juce::String(bpm, 2);
}

juce::Result writePlot(const PlotData& plot, double sampleRate, const Options& options, const RenderHooks& hooks)
{
    const auto dot = juce::String::fromUTF8("  \xc2\xb7  ");
    const auto title = "Flyvane" + dot + options.output.getFileName() + dot + tempoText(options.tempo) + " BPM";
    juce::StringArray names;

    // Channel names are given only for layouts wider than stereo: Ambisonic channels by ACN index
    // (first order gives ACN0 to ACN3), others by JUCE's abbreviated speaker name.
    if (const auto set = outputLayoutNamed(options.layout); set.size() > 2)
    {
        for (int c = 0; c < set.size(); ++c)
            names.add(set.getAmbisonicOrder() > 0
                          ? "ACN" + juce::String(c)
                          : juce::AudioChannelSet::getAbbreviatedChannelTypeName(set.getTypeOfChannel(c)));
    }

    const auto image = plot.direction ? LevelPlot::drawAmbisonic(plot.levels, *plot.direction, sampleRate, title)
                                      : LevelPlot::draw(plot.levels, sampleRate, title, names);

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (!format.writeImageToStream(image, png))
        return Fail::fail("cannot encode the plot");

    const juce::TemporaryFile temp(options.plot, juce::TemporaryFile::useHiddenFile);
    bool writeFailed = false;
    {
        // The stream lives in its own scope so it is closed and any failure is flagged before
        // writeFailed is read.
        CheckedOutputStream stream(openStream(hooks, temp.getFile()), writeFailed);
        stream.write(png.getData(), png.getDataSize());
    }

    if (writeFailed || !temp.overwriteTargetFileWithTemporary())
        return Fail::fail("cannot write the plot (is the disk full?): " + options.plot.getFullPathName());

    return juce::Result::ok();
}
} // namespace

// total matches the length process computes, so the plot collectors are sized to the samples they
// will receive.
juce::Result renderFile(const Options& options, const RenderHooks& hooks)
{
    if (auto result = checkFiles(options); result.failed())
        return result;

    Source source;

    if (auto result = openInput(source, options, hooks); result.failed())
        return result;

    const auto& reader = *source.reader;
    const auto numChannels = static_cast<int>(reader.numChannels);
    const auto total =
        reader.lengthInSamples + static_cast<juce::int64>(std::llround(options.tailSeconds * reader.sampleRate));

    std::vector<juce::int64> cues;

    if (auto result = cueFrames(options, reader.sampleRate, cues); result.failed())
        return result;

    HostPlayHead playHead(reader.sampleRate, options.tempo, options.positionBeats,
                          { options.meterNumerator, options.meterDenominator });
    FlyvaneAudioProcessor processor;

    // Cues count as present when any cue time or a MIDI file was given, even if that file holds no
    // note-ons.
    if (auto result = prepareProcessor(processor, playHead, mainInputsFor(options, numChannels),
                                       source.sidechainChannels(), reader.sampleRate, options,
                                       !options.cueSeconds.empty() || options.midi != juce::File(), hooks);
        result.failed())
        return result;

    const auto wantsPlot = options.plot != juce::File();
    std::optional<PlotData> plot;

    if (wantsPlot)
    {
        const auto set = outputSetFor(options, numChannels);
        plot.emplace(PlotData { LevelEnvelope(set.size(), total, LevelPlot::numColumns()), std::nullopt });

        if (set.getAmbisonicOrder() > 0)
            plot->direction.emplace(total, LevelPlot::numColumns());
    }

    const auto written = writeAudio(source, processor, playHead, plot ? &*plot : nullptr, cues, options, hooks);
    // Runs whether writing succeeded or not; the play head is detached because it is a local that
    // goes out of scope here.
    processor.releaseResources();
    processor.setPlayHead(nullptr);

    // An audio failure skips the plot, so no plot is written for a render that left no OUTPUT.
    if (written.failed() || !wantsPlot)
        return written;

    return writePlot(*plot, reader.sampleRate, options, hooks);
}
} // namespace flyvane::render

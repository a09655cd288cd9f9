/*
 * Helpers for the render tests. ScratchFolder gives each test a temporary directory and lists what
 * is in it, hidden entries included. writeSine builds test tones and writeAudio stores them in any
 * basic JUCE format, while readAudio loads a file back with its rate and bit depth. FillingStream
 * wraps another output stream and starts refusing writes once a byte budget is spent, which lets
 * tests simulate a full disk.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <utility>

namespace flyvane::test
{
// A folder of its own for one test, removed with everything in it at the end.
class ScratchFolder
{
public:
    // Passing false makes JUCE add a number to the name when the folder already exists, so
    // concurrent tests get separate folders.
    ScratchFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("flyvane-render-test", "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        // Runs when the fixture ends, removing every file a test left in the folder.
        folder.deleteRecursively();
    }

    juce::File file(const juce::String& name) const
    {
        return folder.getChildFile(name);
    }
    const juce::File& get() const
    {
        return folder;
    }

    // Returns the names of visible and dot-named entries, each once, sorted so that two listings
    // compare equal whatever order the directory returns them in.
    juce::StringArray names() const
    {
        juce::StringArray result;

        for (const auto& entry :
             folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                   juce::File::FollowSymlinks::no))
            result.add(entry.getFileName());

        // Temporary files are hidden, so look for those too.
        for (const auto& entry :
             folder.findChildFiles(juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            result.addIfNotAlreadyThere(entry.getFileName());

        // Case-sensitive sort.
        result.sort(false);
        return result;
    }

private:
    juce::File folder;
};

struct SignalFormat
{
    juce::String extension = "wav";
    int bits = 16;
    int channels = 2;
    double sampleRate = 48000.0;
};

// Samples written in the given format, one channel of the file per channel of the buffer.
inline void writeAudio(const juce::File& file, const SignalFormat& format, const juce::AudioBuffer<float>& buffer)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* audioFormat = formats.findFormatForFileExtension(format.extension);
    jassert(audioFormat != nullptr);
    const auto length = buffer.getNumSamples();

    // A JUCE FileOutputStream appends to an existing file, so the old file is removed first to
    // start from byte zero.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(audioFormat->createWriterFor(
        stream.get(), format.sampleRate, static_cast<unsigned int>(format.channels), format.bits, {}, 0));
    jassert(writer != nullptr);
    // Once createWriterFor succeeds the writer owns the stream, so the unique_ptr gives it up;
    // destroying the writer at the end of scope finishes the file.
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
}

// A sine per channel (a different pitch on each) written in the given format.
inline void writeSine(const juce::File& file, const SignalFormat& format, double seconds, float level = 0.5f)
{
    // Truncates: 0.7 s at 44100 Hz gives 30870 samples.
    const auto length = static_cast<int>(seconds * format.sampleRate);
    juce::AudioBuffer<float> buffer(format.channels, length);

    // Channel 0 is 220 Hz, channel 1 is 330 Hz and channel 2 is 440 Hz, so swapped channels show
    // up as a difference.
    for (int ch = 0; ch < format.channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample(ch, i,
                             level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                 (220.0 + 110.0 * ch) * i / format.sampleRate)));

    writeAudio(file, format, buffer);
}

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bits = 0;
    bool valid = false;
};

inline LoadedAudio readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    LoadedAudio audio;

    if (reader == nullptr)
        return audio;

    // Files longer than an int holds would overflow this cast; the tests write only short clips.
    const auto length = static_cast<int>(reader->lengthInSamples);
    audio.samples.setSize(static_cast<int>(reader->numChannels), length);
    // The two trues fill the left and right channels from the file's first two channels when the
    // file has fewer channels than the buffer.
    reader->read(&audio.samples, 0, length, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bits = static_cast<int>(reader->bitsPerSample);
    // Stays false when no registered format can read the file, leaving samples empty.
    audio.valid = true;
    return audio;
}

// Accepts bytes until its budget is spent, then fails every write as a full disk does.
class FillingStream : public juce::OutputStream
{
public:
    FillingStream(std::unique_ptr<juce::OutputStream> destinationIn, size_t budgetIn)
        : destination(std::move(destinationIn)), budget(budgetIn)
    {
    }

    void flush() override
    {
        destination->flush();
    }
    bool setPosition(juce::int64 p) override
    {
        return destination->setPosition(p);
    }
    juce::int64 getPosition() override
    {
        return destination->getPosition();
    }

    bool write(const void* data, size_t numBytes) override
    {
        // A write larger than the remaining budget is refused whole and sets the budget to zero.
        // With budget 100, a 60-byte write passes and leaves 40, then another 60-byte write fails.
        // After that, every nonzero write fails.
        if (numBytes > budget)
        {
            budget = 0;
            return false;
        }

        budget -= numBytes;
        return destination->write(data, numBytes);
    }

private:
    std::unique_ptr<juce::OutputStream> destination;
    size_t budget;
};
} // namespace flyvane::test

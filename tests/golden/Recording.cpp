/*
 * Turns a render into a compact golden record and stores it in a checked binary file.
 * Recording::of keeps every stride-th sample of each channel plus sums over all samples.
 * writeRecording serializes the fields in a fixed order and appends a hash of those bytes.
 * readRecording checks the hash, magic, version and sizes before trusting any field, and returns
 * either the recording or a reason.
 */
#include "Recording.h"

#include <cmath>
#include <cstdint>

namespace flyvane::test
{
namespace
{
// Little-endian: "FLYVGOLD", the version, the name's length and bytes, rate, frames, channels and
// stride; per channel the sum of squares, the sum of magnitudes and the kept samples; then an
// FNV-1a hash of everything before it.
constexpr char magic[] = "FLYVGOLD";
constexpr int version = 1;
// Bounds applied only when reading, so a header cannot ask for an absurd name length or channel
// count.
constexpr int longestName = 256, mostChannels = 64;

uint64_t hashOf(const void* data, size_t size)
{
    // The 64-bit FNV-1a offset basis and, below, its prime; each byte is XORed in before the
    // multiply.
    uint64_t hash = 0xcbf29ce484222325ULL;

    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<const uint8_t*>(data)[i];
        hash *= 0x100000001b3ULL;
    }

    return hash;
}

int keptOf(int frames, int stride)
{
    // Ceiling division, matching the indices of() keeps: frames 10 and stride 4 keep 0, 4 and 8,
    // and (10 + 3) / 4 = 3.
    return (frames + stride - 1) / stride;
}
} // namespace

Recording Recording::of(std::string name, int rate, int stride, const float* const* channels, int numChannels,
                        int frames)
{
    Recording recording;
    recording.name = std::move(name);
    recording.rate = rate;
    recording.frames = frames;
    recording.channels = numChannels;
    recording.stride = stride;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* samples = channels[c];
        std::vector<float> kept;
        double squares = 0.0, magnitudes = 0.0;

        for (int i = 0; i < frames; ++i)
        {
            // Keeps indices 0, stride, 2 × stride and so on, so the count equals keptOf(frames,
            // stride); stride must be positive.
            if (i % stride == 0)
                kept.push_back(samples[i]);

            // The sums run in double over every frame, not just the kept ones.
            squares += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
            magnitudes += std::abs(static_cast<double>(samples[i]));
        }

        recording.decimated.push_back(std::move(kept));
        recording.sumSquares.push_back(squares);
        recording.sumAbs.push_back(magnitudes);
    }

    return recording;
}

bool writeRecording(const Recording& recording, const juce::File& file)
{
    juce::MemoryOutputStream out;
    out.write(magic, 8);
    out.writeInt(version);
    out.writeInt(static_cast<int>(recording.name.size()));
    out.write(recording.name.data(), recording.name.size());

    for (const auto value : { recording.rate, recording.frames, recording.channels, recording.stride })
        out.writeInt(value);

    // Relies on sumSquares, sumAbs and decimated holding one entry per channel, as of() builds
    // them.
    for (size_t c = 0; c < static_cast<size_t>(recording.channels); ++c)
    {
        out.writeDouble(recording.sumSquares[c]);
        out.writeDouble(recording.sumAbs[c]);

        for (const auto sample : recording.decimated[c])
            out.writeFloat(sample);
    }

    // Hashes every byte written so far, then appends the hash, so a reader hashes all but the last
    // eight bytes.
    out.writeInt64(static_cast<juce::int64>(hashOf(out.getData(), out.getDataSize())));
    // The parent directory is made first; if that fails, the file is left alone and false is
    // returned.
    return file.getParentDirectory().createDirectory() && file.replaceWithData(out.getData(), out.getDataSize());
}

std::pair<Recording, std::string> readRecording(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    juce::MemoryBlock data;

    if (!file.existsAsFile() || !file.loadFileAsData(data))
        return { {}, "no recording at " + path };

    const auto damaged = [&path](const std::string& why) {
        return std::pair<Recording, std::string> { {}, path + " is damaged: " + why };
    };

    // Magic (8 bytes), six ints (version, name length, rate, frames, channels, stride) and the
    // hash (8) make at least 40 bytes.
    if (data.getSize() < 8 + 4 * 6 + 8)
        return damaged("it is too short");

    const auto body = data.getSize() - 8;
    juce::MemoryInputStream hashIn(static_cast<const char*>(data.getData()) + body, 8, false);

    // The hash is checked before any field is parsed, so the lengths read below come from bytes
    // that match it.
    if (static_cast<uint64_t>(hashIn.readInt64()) != hashOf(data.getData(), body))
        return damaged("its hash does not match its contents");

    juce::MemoryInputStream in(data.getData(), body, false);
    char head[8] {};
    in.read(head, 8);

    if (std::string(head, 8) != std::string(magic, 8) || in.readInt() != version)
        return damaged("it is not a recording of this format");

    const auto nameLength = in.readInt();

    // The name plus the four ints after it (16 bytes) must still fit in the body.
    if (nameLength < 0 || nameLength > longestName || in.getNumBytesRemaining() < nameLength + 16)
        return damaged("its header is wrong");

    Recording recording;
    recording.name.resize(static_cast<size_t>(nameLength));
    in.read(recording.name.data(), nameLength);
    recording.rate = in.readInt();
    recording.frames = in.readInt();
    recording.channels = in.readInt();
    recording.stride = in.readInt();

    if (recording.frames <= 0 || recording.channels <= 0 || recording.channels > mostChannels || recording.stride <= 0)
        return damaged("its header is wrong");

    const auto kept = keptOf(recording.frames, recording.stride);

    // Each channel holds two doubles (16 bytes) and its kept floats. For example, 2 channels of 10
    // frames at stride 4 need 2 × (16 + 12) = 56 bytes, and exactly that must remain.
    if (in.getNumBytesRemaining() != static_cast<juce::int64>(recording.channels) * (16 + 4 * kept))
        return damaged("its size does not match its header");

    for (int c = 0; c < recording.channels; ++c)
    {
        recording.sumSquares.push_back(in.readDouble());
        recording.sumAbs.push_back(in.readDouble());
        std::vector<float> samples(static_cast<size_t>(kept));

        for (auto& s : samples)
            s = in.readFloat();

        recording.decimated.push_back(std::move(samples));
    }

    // An empty message marks success.
    return { recording, {} };
}
} // namespace flyvane::test

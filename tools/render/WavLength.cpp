/*
 * Finds where a WAV file's sample bytes begin by walking its RIFF or RF64 chunk list, and uses
 * that offset to shorten a JUCE reader whose header claims more frames than the file holds.
 * wavDataOffset reads from the stream's current position, so boundToFile opens a fresh stream at
 * the file's start. boundToFile divides the bytes after the offset by the frame size. When fewer
 * whole frames remain than the header claims, it wraps the reader in a subsection of that many
 * frames.
 */
#include "WavLength.h"

namespace flyvane::render
{
namespace
{
int chunkName(const char* name)
{
    // The four tag characters are read as a little-endian int, the same value readInt gives for
    // those bytes in the file, so tags compare as plain integers.
    return static_cast<int>(juce::ByteOrder::littleEndianInt(name));
}
} // namespace

std::optional<juce::int64> wavDataOffset(juce::InputStream& in)
{
    const auto kind = in.readInt();
    const auto isRF64 = kind == chunkName("RF64");

    if (!isRF64 && kind != chunkName("RIFF"))
        return std::nullopt;

    // Read as unsigned so sizes above 2 GB do not turn negative.
    const auto riffLength = static_cast<juce::uint32>(in.readInt());
    const auto riffStart = in.getPosition();

    if (in.readInt() != chunkName("WAVE"))
        return std::nullopt;

    // The RIFF size counts from just after its own size field, which is riffStart, so end is an
    // absolute stream position.
    auto end = riffStart + static_cast<juce::int64>(riffLength);
    juce::int64 rf64DataLength = 0;

    // RF64 keeps the RIFF and data sizes, which do not fit the chunks' own, in a ds64 chunk first.
    if (isRF64)
    {
        const auto ds64 = in.readInt();
        const auto length = static_cast<juce::uint32>(in.readInt());

        // 28 bytes is the least a ds64 chunk's fixed fields take; only its first two 64-bit sizes
        // are used here.
        if (ds64 != chunkName("ds64") || length < 28)
            return std::nullopt;

        // Taken before the 16 bytes are read, so the jump lands past the whole padded chunk: a
        // length of 29 skips 30 bytes.
        const auto next = in.getPosition() + length + (length & 1);
        end = riffStart + in.readInt64();
        rf64DataLength = in.readInt64();
        in.setPosition(next);
    }

    std::optional<juce::int64> data;

    // isExhausted stops the walk when the header's end lies past the real end of the file.
    while (in.getPosition() < end && !in.isExhausted())
    {
        const auto type = in.readInt();
        auto length = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        const auto start = in.getPosition();

        if (type == chunkName("data"))
        {
            // A later data chunk overwrites this one, so the last one before end is returned.
            data = start;

            // An RF64 data chunk's 32-bit size is replaced by the one from ds64 when skipping past
            // it.
            if (isRF64 && rf64DataLength > 0)
                length = rf64DataLength;
        }

        // Chunks are padded to an even length.
        if (!in.setPosition(start + length + (length & 1)))
            break;
    }

    return data;
}

juce::Result boundToFile(std::unique_ptr<juce::AudioFormatReader>& reader, const juce::File& file,
                         const juce::String& role, juce::String& note)
{
    if (reader->getFormatName() != juce::WavAudioFormat().getFormatName())
        return juce::Result::ok();

    juce::FileInputStream in(file);

    if (in.failedToOpen())
        return juce::Result::fail("cannot read " + role + ": " + file.getFullPathName());

    const auto offset = wavDataOffset(in);

    if (!offset)
        return juce::Result::fail(role + " has no audio data (a WAV without a data chunk): " + file.getFullPathName());

    // As JUCE's reader counts a frame.
    const auto bytesPerFrame = static_cast<juce::int64>(reader->numChannels * reader->bitsPerSample / 8);

    // Guards the division below, for example when bitsPerSample is 0.
    if (bytesPerFrame <= 0)
        return juce::Result::ok();

    // For stereo 24-bit audio a frame is 6 bytes. With 1000 bytes in the file and data at 44, that
    // gives 956 / 6 = 159 whole frames, and the trailing partial frame is dropped. jmax keeps an
    // offset past the end at 0.
    const auto held = juce::jmax<juce::int64>(0, (in.getTotalLength() - *offset) / bytesPerFrame);
    const auto claimed = reader->lengthInSamples;

    if (held >= claimed)
        return juce::Result::ok();

    if (held == 0)
        return juce::Result::fail(
            role + " holds none of the " + juce::String(claimed) +
            " frames its header claims (the file ends where they would start): " + file.getFullPathName());

    note = role + " holds " + juce::String(held) + " of the " + juce::String(claimed) +
           " frames its header claims (the file is cut short, or was written as a stream); rendering those " +
           juce::String(held);
    // release hands the old reader to the subsection, which deletes it because of the true
    // argument.
    reader = std::make_unique<juce::AudioSubsectionReader>(reader.release(), 0, held, true);
    return juce::Result::ok();
}
} // namespace flyvane::render

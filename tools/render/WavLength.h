#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace flyvane::render
{
// Where a WAV file's samples start: the offset of its data chunk's contents, found as JUCE's reader
// finds it (RIFF or RF64, the last data chunk before the end the header gives). nullopt when the
// stream holds no WAVE or no data chunk.
std::optional<juce::int64> wavDataOffset(juce::InputStream& in);

// JUCE's WAV reader takes its length from the data chunk's size, which a cut file, or one written
// as a stream (size 0xFFFFFFFF), overstates: reading on gives silence, for hours if need be.
// Bounds reader to the whole frames the file holds and sets note to a line saying how many of how
// many; fails when the file holds none of the frames it claims. role names the file in messages.
// Readers of other formats stay as they are.
juce::Result boundToFile(std::unique_ptr<juce::AudioFormatReader>& reader, const juce::File& file,
                         const juce::String& role, juce::String& note);
} // namespace flyvane::render

#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

// The channels a render reads and writes: the track's, the processor's output, and the file's.
namespace flyvane::render
{
// Disabled, mono or stereo: the set of a file's one or two channels.
juce::AudioChannelSet channelSetOf(int numChannels);

// The track's input channels: the file's own, or both of a stereo track for a stereo layout, as a
// DAW plays a mono file on a stereo track.
int mainInputsFor(const Options& options, int fileChannels);

// The output's channels: the input's own, or the layout asked for.
juce::AudioChannelSet outputSetFor(const Options& options, int numChannels);

// The set a file holds the output in, and for each of its channels the output channel it takes.
// WAV's channel mask calls the rear surrounds of 7.1 its back pair, and orders channels by their
// bit; Ambisonics, which the mask has no place for, go as plain channels in ACN order.
std::pair<juce::AudioChannelSet, std::vector<int>> fileLayoutOf(const juce::AudioChannelSet& output,
                                                                juce::AudioFormat& format);
} // namespace flyvane::render

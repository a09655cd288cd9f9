#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace flyvane::render
{
// Everything one run of flyvane-render needs, as given on its command line.
struct Options
{
    juce::File input;
    juce::File output;
    double tempo = 120.0;
    // Parameter ID and plain value, in command-line order; later ones win.
    std::vector<std::pair<juce::String, double>> settings;
    juce::File state;
    // A factory preset's name, or one of the user's presets; applied after the state.
    juce::String preset;
    int blockSize = 512;
    double tailSeconds = 0.0;
    juce::File plot;
    bool force = false;
    // Cues: times in seconds from the start of INPUT, and a standard MIDI file whose note-ons are
    // cues too. With any cue and no "start" of its own, the render runs in "Cue".
    std::vector<double> cueSeconds;
    juce::File midi;
    // The song position, in quarter notes, at the first sample of INPUT.
    double positionBeats = 0.0;
    // Audio for the onset detector's sidechain, with "trigger" at Audio.
    juce::File sidechain;
    // The output layout: empty for the input's own, else one of outputLayoutNames().
    juce::String layout;
    // The time signature, with bars from quarter note 0.
    int meterNumerator = 4;
    int meterDenominator = 4;
};

struct ParsedCommandLine
{
    std::optional<Options> options; // empty on error or when help was asked for
    bool helpRequested = false;
    juce::String error; // one line, without the program name
};

// Relative paths are resolved against workingDirectory. Checks syntax, numbers and parameter
// IDs; whether the files can be read or written is the renderer's business.
ParsedCommandLine parseCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory);

// The names --layout takes, and the channel set each stands for.
juce::StringArray outputLayoutNames();
juce::AudioChannelSet outputLayoutNamed(const juce::String& name);

// The --help text, made from the options' own descriptions.
juce::String usageText();
} // namespace flyvane::render

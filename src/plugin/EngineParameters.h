#pragma once

#include "EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane
{
// The parameters the engine plays under, held as typed references taken once from the tree and
// read into the engine's settings once per block.
class EngineParameters
{
public:
    explicit EngineParameters(juce::AudioProcessorValueTreeState& state);

    EngineSettings read() const;

private:
    juce::AudioParameterFloat& angle;
    juce::AudioParameterChoice& noteValue;
    juce::AudioParameterFloat& speedFree;
    juce::AudioParameterBool& speedSync;
    juce::AudioParameterFloat& vol;
    juce::AudioParameterFloat& pitch;
    juce::AudioParameterFloat& verb;
    juce::AudioParameterFloat& input;
    juce::AudioParameterFloat& mix;
    juce::AudioParameterFloat& output;
    juce::AudioParameterChoice& start;
    juce::AudioParameterChoice& trigger;
    juce::AudioParameterFloat& threshold;
    juce::AudioParameterFloat& distance;
    juce::AudioParameterFloat& height;
    juce::AudioParameterChoice& path;
    juce::AudioParameterChoice& space;
};
} // namespace flyvane

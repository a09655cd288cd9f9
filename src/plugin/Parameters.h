#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Every use of a parameter ID goes through these constants.
extern const juce::String angleID;
extern const juce::String angleName;
extern const juce::String speedBpmID;
extern const juce::String speedBpmName;
extern const juce::String speedFreeID;
extern const juce::String speedFreeName;
extern const juce::String speedSyncID;
extern const juce::String speedSyncName;
extern const juce::String volID;
extern const juce::String volName;
extern const juce::String pitchID;
extern const juce::String pitchName;
extern const juce::String verbID;
extern const juce::String verbName;
extern const juce::String inputID;
extern const juce::String inputName;
extern const juce::String mixID;
extern const juce::String mixName;
extern const juce::String outputID;
extern const juce::String outputName;

namespace flyvane
{
constexpr int numNoteValues = 22;
constexpr int defaultNoteValueIndex = 10;

// The note values a synchronised pass can last, shortest first.
juce::StringArray noteValueTexts();

// The ten parameter IDs in host order.
const std::array<juce::String, 10>& parameterIDs();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace flyvane

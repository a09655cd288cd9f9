#pragma once

#include "passes/NoteValues.h"
#include "passes/PassGrid.h"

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
extern const juce::String startID;
extern const juce::String startName;
extern const juce::String flyID;
extern const juce::String flyName;
extern const juce::String triggerID;
extern const juce::String triggerName;
extern const juce::String thresholdID;
extern const juce::String thresholdName;
extern const juce::String distanceID;
extern const juce::String distanceName;
extern const juce::String heightID;
extern const juce::String heightName;
extern const juce::String pathID;
extern const juce::String pathName;
extern const juce::String spaceID;
extern const juce::String spaceName;

namespace flyvane
{
// The names of the note values a synchronised pass can last, shortest first.
juce::StringArray noteValueTexts();

// The choices of "start", in the order of flyvane::StartMode: "Loop", "Bars", "Cue".
juce::StringArray startModeTexts();

// The choices of "trigger": what cues a pass in "Cue", besides the Fly button.
juce::StringArray triggerTexts();

// The choices of "path": the course a pass follows.
juce::StringArray pathTexts();

// The choices of "space": how the moving sound is rendered on stereo outputs.
juce::StringArray spaceTexts();

// The choices of a choice parameter by its ID, in index order; nothing for other parameters.
juce::StringArray choiceTexts(const juce::String& id);

constexpr int numParameters = 18;

// The parameter IDs in host order: the design's ten, then "start" and "fly", then "trigger" and
// "threshold", then "distance", "height", "path" and "space".
const std::array<juce::String, numParameters>& parameterIDs();

// Parameters added after the first release. A saved state without one of them gives it its
// default, so that a project saved before sounds as it did.
bool isLaterParameter(const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace flyvane

/*
 * Defines the parameter ID and name strings, the choice lists and the canonical ID order, and
 * builds the value-tree state's layout from them. choiceTexts returns the same lists the layout's
 * choice parameters are built with, so shown texts and stored indices agree. Every parameter is
 * created with version 1 of its ID.
 */
#include "Parameters.h"

// These constants sit outside the namespace to match their extern declarations in the header.
const juce::String angleID { "angle" };
const juce::String angleName { "Angle" };
const juce::String speedBpmID { "speedBpm" };
const juce::String speedBpmName { "Speed BPM" };
const juce::String speedFreeID { "speedFree" };
const juce::String speedFreeName { "Speed Free" };
const juce::String speedSyncID { "speedSync" };
const juce::String speedSyncName { "Speed Sync" };
const juce::String volID { "vol" };
const juce::String volName { "Vol" };
const juce::String pitchID { "pitch" };
const juce::String pitchName { "Pitch" };
const juce::String verbID { "verb" };
const juce::String verbName { "Verb" };
const juce::String inputID { "input" };
const juce::String inputName { "Input" };
const juce::String mixID { "mix" };
const juce::String mixName { "Mix" };
const juce::String outputID { "output" };
const juce::String outputName { "Output" };
const juce::String startID { "start" };
const juce::String startName { "Start" };
const juce::String flyID { "fly" };
const juce::String flyName { "Fly" };
const juce::String triggerID { "trigger" };
const juce::String triggerName { "Trigger" };
const juce::String thresholdID { "threshold" };
const juce::String thresholdName { "Threshold" };
const juce::String distanceID { "distance" };
const juce::String distanceName { "Distance" };
const juce::String heightID { "height" };
const juce::String heightName { "Height" };
const juce::String pathID { "path" };
const juce::String pathName { "Path" };
const juce::String spaceID { "space" };
const juce::String spaceName { "Space" };

namespace flyvane
{
juce::StringArray noteValueTexts()
{
    juce::StringArray names;

    for (const auto& noteValue : noteValues())
        names.add(noteValue.name);

    return names;
}

juce::StringArray startModeTexts()
{
    return { "Loop", "Bars", "Cue" };
}

juce::StringArray triggerTexts()
{
    return { "MIDI/Fly", "Audio" };
}

juce::StringArray pathTexts()
{
    return { "Line", "Orbit" };
}

juce::StringArray spaceTexts()
{
    return { "Stereo", "Binaural" };
}

// An ID that is not a choice parameter, or is unknown, gets an empty list.
juce::StringArray choiceTexts(const juce::String& id)
{
    if (id == speedBpmID)
        return noteValueTexts();

    if (id == startID)
        return startModeTexts();

    if (id == triggerID)
        return triggerTexts();

    if (id == pathID)
        return pathTexts();

    if (id == spaceID)
        return spaceTexts();

    return {};
}

const std::array<juce::String, numParameters>& parameterIDs()
{
    // Built once, on the first call. Its order matches the order in which createParameterLayout
    // adds the parameters, and the array's size forces exactly numParameters entries.
    static const std::array<juce::String, numParameters> ids {
        angleID,  speedBpmID, speedFreeID, speedSyncID, volID,       pitchID,    verbID,   inputID, mixID,
        outputID, startID,    flyID,       triggerID,   thresholdID, distanceID, heightID, pathID,  spaceID
    };
    return ids;
}

bool isLaterParameter(const juce::String& id)
{
    // These are the eight that follow "output" in the host order.
    return id == startID || id == flyID || id == triggerID || id == thresholdID || id == distanceID || id == heightID ||
           id == pathID || id == spaceID;
}

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeFloat(const juce::String& id, const juce::String& name, float start,
                                                      float end, float interval, float skew, float defaultValue)
{
    // The interval snaps values to its step. A skew below 1 gives the low end more of the
    // normalised range, because JUCE maps a proportion p to start + (end - start) * p^(1/skew).
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float>(start, end, interval, skew), defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makePercent(const juce::String& id, const juce::String& name,
                                                        float defaultValue)
{
    // Linear from 0 to 100, in steps of 0.01.
    return makeFloat(id, name, 0.0f, 100.0f, 0.01f, 1.0f, defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeDecibels(const juce::String& id, const juce::String& name)
{
    // Linear from -12 to +12 dB, in steps of 0.01, and it defaults to 0 dB.
    return makeFloat(id, name, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back(makeFloat(angleID, angleName, 0.0f, 360.0f, 1.0f, 1.0f, 45.0f));
    // The default index is defaultNoteValue, taken from the note-value list that noteValueTexts
    // also reads.
    params.push_back(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { speedBpmID, 1 }, speedBpmName,
                                                                  noteValueTexts(), defaultNoteValue));
    // With skew 0.4, the knob's midpoint gives 200 + 9800 * 0.5^2.5, which is about 1932 after
    // snapping to the step of 1.
    params.push_back(makeFloat(speedFreeID, speedFreeName, 200.0f, 10000.0f, 1.0f, 0.4f, 1000.0f));
    params.push_back(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID { speedSyncID, 1 }, speedSyncName, true));
    params.push_back(makePercent(volID, volName, 50.0f));
    params.push_back(makePercent(pitchID, pitchName, 50.0f));
    params.push_back(makePercent(verbID, verbName, 50.0f));
    params.push_back(makeDecibels(inputID, inputName));
    params.push_back(makePercent(mixID, mixName, 100.0f));
    params.push_back(makeDecibels(outputID, outputName));
    params.push_back(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { startID, 1 }, startName, startModeTexts(), 0));
    params.push_back(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { flyID, 1 }, flyName, false));
    params.push_back(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { triggerID, 1 }, triggerName,
                                                                  triggerTexts(), 0));
    params.push_back(makeFloat(thresholdID, thresholdName, -60.0f, 0.0f, 0.1f, 1.0f, -24.0f));
    // Near passes get more of the knob's travel.
    params.push_back(makeFloat(distanceID, distanceName, 2.0f, 100.0f, 0.1f, 0.5f, 25.0f));
    params.push_back(makeFloat(heightID, heightName, 0.0f, 90.0f, 1.0f, 1.0f, 0.0f));
    params.push_back(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { pathID, 1 }, pathName, pathTexts(), 0));
    params.push_back(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { spaceID, 1 }, spaceName, spaceTexts(), 0));
    // The layout takes over the parameters from the vector's range of unique pointers.
    return { params.begin(), params.end() };
}
} // namespace flyvane

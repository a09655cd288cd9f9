/*
 * Declares the editor, which keeps references to the processor and its parameter state; both must
 * outlive it, and createEditor passes the processor itself and its own state.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class FlyvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~FlyvaneAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    FlyvaneAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyvaneAudioProcessorEditor)
};

/*
 * Gives the editor an 800 by 500 window painted solid black; resized has nothing to place, so no
 * controls appear.
 */
#include "PluginEditor.h"

FlyvaneAudioProcessorEditor::FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& p,
                                                         juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor(p), valueTreeState(state), audioProcessor(p)
{
    setSize(800, 500);
}

FlyvaneAudioProcessorEditor::~FlyvaneAudioProcessorEditor() = default;

void FlyvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void FlyvaneAudioProcessorEditor::resized() {}

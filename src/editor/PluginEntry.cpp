// What every plug-in format calls to make the plug-in: the processor, with this window. It sits
// beside the editor so that the processor needs to know nothing of the window.

#include "PluginEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FlyvaneAudioProcessor(FlyvaneAudioProcessorEditor::create);
}

/*
 * Hands each timer tick to the editor's followProcessor through a held reference.
 */
#include "RepaintTimer.h"

#include "PluginEditor.h"

RepaintTimer::RepaintTimer(FlyvaneAudioProcessorEditor& editorToRepaint) : editor(editorToRepaint) {}

RepaintTimer::~RepaintTimer() = default;

void RepaintTimer::timerCallback()
{
    editor.followProcessor();
}

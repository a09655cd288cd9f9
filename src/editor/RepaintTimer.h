#pragma once

#include <juce_events/juce_events.h>

class FlyvaneAudioProcessorEditor;

// Keeps the motion display moving with the engine, and the window following the processor.
class RepaintTimer : public juce::Timer
{
public:
    explicit RepaintTimer(FlyvaneAudioProcessorEditor& editorToRepaint);
    ~RepaintTimer() override;
    void timerCallback() override;

private:
    FlyvaneAudioProcessorEditor& editor;
};

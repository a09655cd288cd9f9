#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// A dot that lights up when a cue starts a pass, from MIDI, the Fly button or the audio, and fades
// out. The editor's timer hands it the processor's count of cues heard; a change is a new cue.
class CueMark : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr juce::uint32 flashMs = 400;

    CueMark();

    // Takes the count of cues heard so far at a time in milliseconds; repaints only while it changes.
    void poll(unsigned cuesHeard, juce::uint32 nowMs);

    // How lit the dot is, from 1 just after a cue to 0 once the flash is over.
    float brightness() const;

    void paint(juce::Graphics& g) override;

private:
    unsigned lastCount = 0;
    bool counted = false;
    juce::uint32 litAt = 0;
    float shown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CueMark)
};
} // namespace flyvane

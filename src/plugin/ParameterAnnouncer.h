#pragma once

#include "DeferredCall.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane
{
// LV2 hosts learn the parameters' values only from the plug-in's patch:Set messages, which JUCE's
// LV2 wrapper sends when a parameter's listeners fire; it does not answer a host's patch:Get. So an
// LV2 host would show nothing but zeros after inserting the plug-in or reloading a session. This
// tells the listeners every parameter's current value, on the message thread, in the LV2 build
// only: elsewhere the wrapper would pass each one on to the host as an edit.
class ParameterAnnouncer
{
public:
    explicit ParameterAnnouncer(juce::AudioProcessor& processorToAnnounce);

    // Any thread; several calls before the message thread runs give one announcement.
    void announce();

private:
    void announceNow();

    juce::AudioProcessor& processor;
    DeferredCall announcement { [this] { announceNow(); } };
};
} // namespace flyvane

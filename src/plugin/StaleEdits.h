#pragma once

#include "DeferredCall.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

namespace flyvane
{
// The plug-in's own edits that a host hands back after a state it installed since. JUCE's VST3
// wrapper sends the host an edit for every change made on the plug-in's message thread (a program
// loading, say), and on Linux, until a host opens the editor, that thread is one of the wrapper's
// own. JUCE's VST3 hosting queues an edit that comes from a thread other than its own and gives it
// to the plug-in's controller at its next flush, which can come after it installed a state: the
// program's values would then undo the state. So an install on another thread than the plug-in's
// message thread keeps, for each parameter, the value last sent that the state changed. When the
// first value that reaches that parameter afterwards on the installing thread is exactly that
// one, it is the old edit coming back: the parameter is put back, and the host told again. Any
// other value is the host's own and stays. Nothing here looks at a clock.
class StaleEdits : private juce::AudioProcessorParameter::Listener
{
public:
    explicit StaleEdits(juce::AudioProcessor& processor);
    ~StaleEdits() override;

    // Changes made on this thread while one of these lives are the plug-in's own.
    class OwnChanges
    {
    public:
        OwnChanges();
        ~OwnChanges();
        OwnChanges(const OwnChanges&) = delete;
        OwnChanges& operator=(const OwnChanges&) = delete;
    };

    // A state was installed, on this thread; after the parameters were set.
    void installed();

    // The host asked for the state. JUCE's hosting gives the plug-in every edit it queued before it
    // asks, so none sent so far can come back after this.
    void saved();

private:
    struct Slot
    {
        std::atomic<float> known { 0.0f }, sent { none }, stale { none };
        std::atomic<bool> retell { false };
    };

    static constexpr float none = -1.0f;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void tellHostAgain();

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<Slot[]> slots;
    std::atomic<std::thread::id> installer;
    DeferredCall retelling { [this] { tellHostAgain(); } };
};
} // namespace flyvane

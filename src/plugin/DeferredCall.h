#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace flyvane
{
// Runs a function on the message thread soon after trigger(), which any thread may call; several
// triggers before it runs give one call. A call still pending when the object dies is dropped.
class DeferredCall : private juce::AsyncUpdater
{
public:
    explicit DeferredCall(std::function<void()> functionToCall);
    ~DeferredCall() override;

    void trigger();

private:
    void handleAsyncUpdate() override;

    const std::function<void()> function;
};
} // namespace flyvane

#include "StaleEdits.h"

#include <functional>

namespace flyvane
{
namespace
{
thread_local int ownChanges = 0;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Parameters' values run from 0 to 1; a slot without one holds a negative number.
bool isNone(float value)
{
    return value < 0.0f;
}
} // namespace

StaleEdits::OwnChanges::OwnChanges()
{
    ++ownChanges;
}

StaleEdits::OwnChanges::~OwnChanges()
{
    --ownChanges;
}

StaleEdits::StaleEdits(juce::AudioProcessor& processor)
    : parameters(processor.getParameters()), slots(std::make_unique<Slot[]>(static_cast<size_t>(parameters.size())))
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        slots[static_cast<size_t>(i)].known = parameters[i]->getValue();
        parameters[i]->addListener(this);
    }
}

StaleEdits::~StaleEdits()
{
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

// On whichever thread the host installed the state. On the plug-in's message thread, edits reach a
// host in the order they are made, so nothing sent before can come after.
void StaleEdits::installed()
{
    installer = std::this_thread::get_id();
    const auto inOrder = onMessageThread();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& slot = slots[static_cast<size_t>(i)];
        const auto sent = slot.sent.exchange(none);
        const auto overruled = !inOrder && !isNone(sent) && !std::equal_to<float>()(sent, parameters[i]->getValue());
        slot.stale = overruled ? sent : none;
    }
}

void StaleEdits::saved()
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        slots[static_cast<size_t>(i)].sent = none;
        slots[static_cast<size_t>(i)].stale = none;
    }
}

// Any thread, the audio thread too: atomics only, and the host is told again only from the thread
// that installed the state, which is the host's own.
void StaleEdits::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!juce::isPositiveAndBelow(parameterIndex, parameters.size()))
        return;

    auto& slot = slots[static_cast<size_t>(parameterIndex)];
    const auto before = slot.known.exchange(newValue);

    if (ownChanges > 0 || onMessageThread())
    {
        // Whatever the plug-in's message thread changes goes to the host as an edit.
        slot.stale = none;
        if (onMessageThread())
            slot.sent = newValue;
        return;
    }

    if (std::this_thread::get_id() != installer.load())
        return;

    // The first value after the install decides: the old edit, or the host's own new one.
    const auto stale = slot.stale.exchange(none);
    if (isNone(stale) || !std::equal_to<float>()(stale, newValue))
        return;

    {
        const OwnChanges own;
        parameters[parameterIndex]->setValueNotifyingHost(before);
    }
    slot.retell = true;
    retelling.trigger();
}

// The old edit also set the controller's copy of the value, which the host reads back.
void StaleEdits::tellHostAgain()
{
    const OwnChanges own;

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (!slots[static_cast<size_t>(i)].retell.exchange(false))
            continue;

        auto* parameter = parameters[i];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getValue());
        parameter->endChangeGesture();
    }
}
} // namespace flyvane

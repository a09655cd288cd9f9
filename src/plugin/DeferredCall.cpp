/*
 * Wraps AsyncUpdater: trigger schedules handleAsyncUpdate, which runs the stored function; the
 * destructor cancels a pending call first.
 */
#include "DeferredCall.h"

#include <utility>

namespace flyvane
{
DeferredCall::DeferredCall(std::function<void()> functionToCall) : function(std::move(functionToCall)) {}

DeferredCall::~DeferredCall()
{
    cancelPendingUpdate();
}

void DeferredCall::trigger()
{
    triggerAsyncUpdate();
}

void DeferredCall::handleAsyncUpdate()
{
    function();
}
} // namespace flyvane

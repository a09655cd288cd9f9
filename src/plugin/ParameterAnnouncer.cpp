#include "ParameterAnnouncer.h"

namespace flyvane
{
ParameterAnnouncer::ParameterAnnouncer(juce::AudioProcessor& processorToAnnounce) : processor(processorToAnnounce) {}

void ParameterAnnouncer::announce()
{
    // The wrapper names itself to the processor as it makes it.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        announcement.trigger();
}

void ParameterAnnouncer::announceNow()
{
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}
} // namespace flyvane

/*
 * Builds the host position a test has staged in TestPlayHead's public fields: each optional field
 * that holds a value goes into the answer, and each empty one stays out of it.
 */
#include "TestPlayHead.h"

namespace flyvane::test
{
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // With hasPosition false the play head answers with no position at all, rather than a position
    // whose fields are empty.
    if (!hasPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying(isPlaying);
    info.setIsLooping(isLooping);

    if (bpm.has_value())
        info.setBpm(*bpm);

    if (ppqPosition.has_value())
        info.setPpqPosition(*ppqPosition);

    if (timeInSamples.has_value())
        info.setTimeInSamples(*timeInSamples);

    if (loopPoints.has_value())
        info.setLoopPoints(*loopPoints);

    if (timeSignature.has_value())
        info.setTimeSignature(*timeSignature);

    if (lastBarPpq.has_value())
        info.setPpqPositionOfLastBarStart(*lastBarPpq);

    if (barCount.has_value())
        info.setBarCount(*barCount);

    return info;
}
} // namespace flyvane::test

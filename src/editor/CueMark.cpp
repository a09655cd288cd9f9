/*
 * A dot that poll lights fully when the cue count changes. It then fades in a straight line to
 * nothing over flashMs and repaints only when its brightness changes.
 */
#include "CueMark.h"

#include "EditorLook.h"

#include <functional>

namespace flyvane
{
CueMark::CueMark()
{
    setComponentID("cueMark");
    setInterceptsMouseClicks(false, false);
}

void CueMark::poll(unsigned cuesHeard, juce::uint32 nowMs)
{
    // The first count is the past: a window opened on a running session does not flash.
    if (!counted)
    {
        counted = true;
        lastCount = cuesHeard;
    }

    if (cuesHeard != lastCount)
    {
        lastCount = cuesHeard;
        litAt = nowMs;
        shown = 1.0f;
        repaint();
        return;
    }

    if (shown <= 0.0f)
        return;

    // The subtraction is unsigned, so the elapsed time stays right when the millisecond clock
    // wraps. For example, 200 ms into the flash gives 0.5.
    const auto elapsed = static_cast<float>(nowMs - litAt);
    const auto next = juce::jmax(0.0f, 1.0f - elapsed / static_cast<float>(flashMs));

    if (!std::equal_to<float>()(next, shown))
    {
        shown = next;
        repaint();
    }
}

float CueMark::brightness() const
{
    return shown;
}

void CueMark::paint(juce::Graphics& g)
{
    const auto dot = getLocalBounds().toFloat().reduced(2.0f);

    g.setColour(look::grey);
    g.drawEllipse(dot, 1.0f);

    // A dark dot draws only its grey ring.
    if (shown > 0.0f)
    {
        g.setColour(look::cyan.withMultipliedAlpha(shown));
        g.fillEllipse(dot);
    }
}
} // namespace flyvane

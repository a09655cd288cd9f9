#pragma once

#include <algorithm>

namespace flyvane::knobs
{
// A knob position in percent as an amount from 0 to 1; anything unreadable is 0.
inline float amountOf(float percent)
{
    return percent > 0.0f ? std::min(percent / 100.0f, 1.0f) : 0.0f;
}

// One step of a knob's glide towards where it is set.
inline float approach(float value, float target, float step)
{
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}
} // namespace flyvane::knobs

#pragma once

#include <algorithm>

namespace flyvane::knobs
{
// A knob position in percent as an amount from 0 to 1; anything unreadable is 0.
inline float amountOf(float percent)
{
    return percent > 0.0f ? std::min(percent / 100.0f, 1.0f) : 0.0f;
}

// "verb" moves from 0 to 100 % in this time.
constexpr double verbGlideSeconds = 0.05;

// One step of a glide towards where a knob (or what it sets) is set.
template <typename T> T approach(T value, T target, T step)
{
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}
} // namespace flyvane::knobs

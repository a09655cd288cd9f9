#pragma once

#include "dsp/Inline.h"

// Every fade of the plug-in is linear: at step `position` of a fade `length` steps long, what it
// fades to weighs a = position / length, and the signal is (1 - a) from + a to. The pass-end fades,
// the crossfade between passes and between renderers, the send's edges, the ears' change of
// filters and the mix of dry and wet all follow it. On a sample or a batch of them.
namespace flyvane::fade
{
template <typename F, typename L> inline FLYVANE_INLINE F weight(F position, L length)
{
    return position / length;
}

template <typename F, typename A> inline FLYVANE_INLINE F blend(F from, F to, A a)
{
    return (1.0f - a) * from + a * to;
}
} // namespace flyvane::fade

/*
 * Keeps the current preset's name and values behind one lock, so get returns a matching pair and
 * set replaces both at once.
 */
#include "CurrentPreset.h"

#include <utility>

namespace flyvane
{
CurrentPreset::Snapshot CurrentPreset::get() const
{
    const juce::ScopedLock scope(lock);
    return current;
}

void CurrentPreset::set(const juce::String& name, std::optional<ParameterValues> values)
{
    const juce::ScopedLock scope(lock);
    current = { name, std::move(values) };
}

void CurrentPreset::fillIn(const juce::String& name, const ParameterValues& values)
{
    const juce::ScopedLock scope(lock);

    // Leaves values already known alone, and ignores a name that is no longer current.
    if (current.name == name && !current.values)
        current.values = values;
}
} // namespace flyvane

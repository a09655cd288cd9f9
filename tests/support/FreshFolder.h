#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace flyvane::test
{
// A new, empty folder under the temporary folder, made in one step: tests running side by side never
// get the same one.
inline juce::File freshFolder(const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(juce::String(prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp(pattern.data()) == nullptr)
        return {};

    return juce::File(pattern);
}
} // namespace flyvane::test

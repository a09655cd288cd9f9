/*
 * Works out the user's data and config folders from an XDG variable when it holds an absolute
 * path, else from a fixed folder under home.
 */
#include "UserFolders.h"

namespace flyvane::userFolders
{
namespace
{
juce::File fromVariable(const char* name, const char* underHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable(name, {});

    // An empty or relative value fails this test, so it falls back to the folder under home.
    if (juce::File::isAbsolutePath(value))
        return juce::File(value);

    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(underHome);
}
} // namespace

juce::File dataHome()
{
    return fromVariable("XDG_DATA_HOME", ".local/share");
}

juce::File configHome()
{
    return fromVariable("XDG_CONFIG_HOME", ".config");
}
} // namespace flyvane::userFolders

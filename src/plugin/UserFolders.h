#pragma once

#include <juce_core/juce_core.h>

// Where a user's files go, after the XDG base directory rules: a variable that is unset, empty or
// not an absolute path counts as unset.
namespace flyvane::userFolders
{
// $XDG_DATA_HOME, else ~/.local/share.
juce::File dataHome();

// $XDG_CONFIG_HOME, else ~/.config.
juce::File configHome();
} // namespace flyvane::userFolders

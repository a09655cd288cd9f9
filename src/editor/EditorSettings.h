#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace flyvane
{
// What the editor remembers for the user rather than for a project: the zoom, so that new windows
// open at the size last chosen. Kept in $XDG_CONFIG_HOME/Flyvane/Editor.settings (by default
// ~/.config/Flyvane/Editor.settings), read and written on the message thread.
class EditorSettings
{
public:
    static constexpr std::array<int, 4> zoomSteps { 100, 125, 150, 200 };

    static juce::File defaultFile();

    explicit EditorSettings(juce::File fileToUse = defaultFile());

    // The zoom in percent: one of the steps, 100 when none is stored or the file cannot be used.
    int zoomPercent() const;

    // Remembers a zoom step; anything else is refused.
    juce::Result setZoomPercent(int percent) const;

private:
    juce::File file;
};
} // namespace flyvane

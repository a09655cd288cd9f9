#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// A button of the preset bar: an arrow, a menu that shows its choice with a caret, or plain words.
// A menu button can carry a cyan mark after its text, which the preset name uses to say that the
// settings have moved since the preset was loaded.
class PresetBarButton : public juce::Button
{
public:
    enum class Kind
    {
        previous,
        next,
        menu,
        words
    };

    PresetBarButton(const juce::String& id, Kind kind);

    // The text shown, in white, or in grey when it is a placeholder rather than a choice.
    void show(const juce::String& newText, bool placeholder = false);
    void setMarked(bool shouldBeMarked);
    bool isMarked() const;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void drawArrow(juce::Graphics& g, bool pointsLeft) const;
    void drawMenu(juce::Graphics& g) const;

    const Kind kind;
    bool placeholderText = false;
    bool marked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBarButton)
};
} // namespace flyvane

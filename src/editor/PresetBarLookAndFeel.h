#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane
{
// The preset bar in the editor's own look: white and grey on a dark glass over the picture, cyan
// for what is chosen. Also its menus and its name field.
//
// Menu rows have fixed sizes, so that a row's place does not depend on the fonts: every item and
// heading 22 pixels tall and 180 wide at 100 %, separators 8 tall, inside a border of 4. A name too
// long for its row ends in an ellipsis.
class PresetBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int menuRowHeight = 22;
    static constexpr int menuRowWidth = 180;
    static constexpr int menuSeparatorHeight = 8;
    static constexpr int menuBorder = 4;

    PresetBarLookAndFeel();

    // The typefaces of the bar, parsed once per process.
    static juce::Font font(float height, bool bold = false);

    // A rounded glass panel, outlined in white when hovered and in grey otherwise.
    static void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool down);

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    // The message line: white words on the glass, without a frame.
    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
};
} // namespace flyvane

/*
 * Defines the editor's look for the preset bar and its menus, name field and message line. The
 * constructor sets the colours; the static font and drawPanel let PresetBarButton and
 * PresetMessageLine draw in this style without an instance. Popup menu rows get fixed sizes from
 * the class constants, with cyan for ticked and highlighted items. Labels and text editors are
 * drawn as rounded glass boxes sharing one corner radius.
 */
#include "PresetBarLookAndFeel.h"

#include "BinaryData.h"
#include "EditorLook.h"

namespace flyvane
{
namespace
{
// Translucent black shared by panels, labels and the text editor background.
const auto glass = juce::Colours::black.withAlpha(0.55f);
const auto menuGlass = juce::Colour::fromString("F20B0D12");
// Corner radius shared by every rounded shape here.
constexpr float corner = 6.0f;
} // namespace

PresetBarLookAndFeel::PresetBarLookAndFeel()
{
    // These calls come after look::setLabelColours, so any of the same IDs it sets are overridden
    // by the values below.
    look::setLabelColours(*this);
    setColour(juce::TextEditor::textColourId, juce::Colours::white);
    setColour(juce::TextEditor::backgroundColourId, glass);
    setColour(juce::TextEditor::highlightColourId, look::cyan.withAlpha(0.35f));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour(juce::TextEditor::focusedOutlineColourId, look::cyan);
    setColour(juce::TextEditor::outlineColourId, look::grey);
    setColour(juce::PopupMenu::textColourId, juce::Colours::white);
    setColour(juce::PopupMenu::headerTextColourId, look::grey);
    setColour(juce::PopupMenu::highlightedTextColourId, look::cyan);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha(0.08f));
    setColour(juce::PopupMenu::backgroundColourId, menuGlass);
}

juce::Font PresetBarLookAndFeel::font(float height, bool bold)
{
    // Function-local statics are built on the first call and reused afterwards; C++ makes their
    // first initialisation happen once even if threads race.
    static const juce::Typeface::Ptr regular =
        look::typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const juce::Typeface::Ptr boldFace =
        look::typefaceFrom(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize);
    return look::makeFont(bold ? boldFace : regular, height);
}

void PresetBarLookAndFeel::drawPanel(juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool down)
{
    // Pressed fills with a faint white instead of glass; the outline is white while hovered or
    // pressed and grey otherwise.
    g.setColour(down ? juce::Colours::white.withAlpha(0.18f) : glass);
    g.fillRoundedRectangle(area, corner);
    g.setColour(highlighted || down ? juce::Colours::white : look::grey);
    g.drawRoundedRectangle(area, corner, 1.0f);
}

void PresetBarLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // The whole area is filled first, then a one-pixel grey frame is drawn over its edge.
    const auto area = juce::Rectangle<int>(width, height).toFloat();
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(look::grey);
    g.drawRect(area, 1.0f);
}

void PresetBarLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String&, const juce::Drawable*,
                                             const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour(look::grey.withAlpha(0.5f));
        // A one-pixel line centred in the row and 20 pixels narrower than it: for a row 180 wide,
        // a 160 line starting at x 10.
        g.fillRect(area.reduced(10, 0).withSizeKeepingCentre(area.getWidth() - 20, 1));
        return;
    }

    // Only active rows get the highlight background; a disabled row under the pointer stays plain.
    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(area);
    }

    // A ticked item wears the ring's cyan dot.
    const auto mark = area.withWidth(area.getHeight()).toFloat();
    if (isTicked)
    {
        g.setColour(look::cyan);
        g.fillEllipse(mark.withSizeKeepingCentre(6.0f, 6.0f));
    }

    // Disabled wins over everything, so a ticked but inactive item is dim grey; otherwise
    // highlighted or ticked items are cyan and the rest white.
    g.setColour(!isActive ? look::grey.withAlpha(0.6f) : isHighlighted || isTicked ? look::cyan : juce::Colours::white);
    g.setFont(getPopupMenuFont());
    // The text starts after a square column as wide as the row is tall, where the tick dot goes,
    // and leaves 24 pixels at the right for a submenu arrow or 10 without one.
    const auto textArea = area.withTrimmedLeft(area.getHeight()).withTrimmedRight(hasSubMenu ? 24 : 10);
    g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        // A 5 by 8 right-pointing triangle centred in the last 20 pixels, in the colour just
        // chosen for the text.
        const auto arrow = area.withTrimmedLeft(area.getWidth() - 20).toFloat().withSizeKeepingCentre(5.0f, 8.0f);
        juce::Path triangle;
        triangle.addTriangle(arrow.getTopLeft(), arrow.getBottomLeft(), { arrow.getRight(), arrow.getCentreY() });
        g.fillPath(triangle);
    }
}

void PresetBarLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    g.setFont(font(11.0f, true));
    // The heading is indented like item text by the row height and sits on the bottom, 2 pixels
    // up, in bold uppercase.
    g.drawFittedText(sectionName.toUpperCase(), area.withTrimmedLeft(area.getHeight()).withTrimmedBottom(2),
                     juce::Justification::bottomLeft, 1);
}

juce::Font PresetBarLookAndFeel::getPopupMenuFont()
{
    return font(14.0f);
}

void PresetBarLookAndFeel::getIdealPopupMenuItemSize(const juce::String&, bool isSeparator, int standardHeight,
                                                     int& idealWidth, int& idealHeight)
{
    // JUCE asks for a heading with no standard height, and then makes it half as tall again and a
    // quarter wider.
    const auto isHeading = !isSeparator && standardHeight < 0;
    // A heading gets (22 * 2 + 2) / 3 = 15 in integer division, which grown by half is 22.5, about
    // a row; its width 180 * 4 / 5 = 144 grown by a quarter is 180 again.
    idealHeight = isSeparator ? menuSeparatorHeight : isHeading ? (menuRowHeight * 2 + 2) / 3 : menuRowHeight;
    idealWidth = isHeading ? menuRowWidth * 4 / 5 : menuRowWidth;
}

int PresetBarLookAndFeel::getPopupMenuBorderSize()
{
    return menuBorder;
}

void PresetBarLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // An empty label draws nothing at all, so a cleared message line leaves no glass box behind.
    if (label.getText().isEmpty())
        return;

    g.setColour(glass);
    g.fillRoundedRectangle(label.getLocalBounds().toFloat(), corner);
    g.setColour(juce::Colours::white);
    g.setFont(label.getFont());
    // Text is inset 10 pixels on each side, on one line, and never squeezed narrower.
    g.drawFittedText(label.getText(), label.getLocalBounds().reduced(10, 0), label.getJustificationType(), 1, 1.0f);
}

void PresetBarLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(glass);
    g.fillRoundedRectangle(juce::Rectangle<int>(width, height).toFloat(), corner);
}

void PresetBarLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true counts focus on any child of the editor as well, so the outline stays cyan
    // while typing.
    g.setColour(editor.hasKeyboardFocus(true) ? look::cyan : look::grey);
    g.drawRoundedRectangle(juce::Rectangle<int>(width, height).toFloat().reduced(0.5f), corner, 1.0f);
}
} // namespace flyvane

/*
 * Implements the preset bar tests' helpers: flattening a popup menu into a list of items, finding
 * an item by its text, building the texts the bar shows around names, and giving each test its own
 * data and config folders. PrivateFolders points the two XDG environment variables at a fresh
 * folder for as long as it lives and puts them back afterwards.
 */
#include "PresetBarFixture.h"

#include "FreshFolder.h"

#include <cstdlib>

namespace flyvane::test
{
// Walks the menu depth first; each submenu's items take the place of its entry and are flagged
// inSubMenu, also when nested deeper, while separators and section headers are dropped.
std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu, bool inSubMenu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            for (const auto& sub : itemsOf(*item.subMenu, true))
                items.push_back(sub);
        else if (!item.isSeparator && !item.isSectionHeader)
            items.push_back({ item.text, item.itemID, item.isEnabled, item.isTicked, inSubMenu });
    }
    return items;
}

// Returns the first match in list order, or nullptr; the pointer refers into items, so it is valid
// only while that vector lives.
const MenuItem* find(const std::vector<MenuItem>& items, const juce::String& text, bool inSubMenu)
{
    for (const auto& item : items)
        if (item.text == text && item.inSubMenu == inSubMenu)
            return &item;
    return nullptr;
}

// Appends a fixed UTF-8 sequence, the form the tests expect for menu entries that open a field or
// a question.
juce::String ellipsis(const juce::String& text)
{
    return text + juce::String::fromUTF8("\xe2\x80\xa6");
}

juce::String quoted(const juce::String& name)
{
    // Puts the name between two fixed UTF-8 sequences, the form the bar's messages use around a
    // preset's name.
    return juce::String::fromUTF8("\xe2\x80\x9c") + name + juce::String::fromUTF8("\xe2\x80\x9d");
}

PrivateFolders::PrivateFolders() : root(freshFolder("flyvane-preset-bar"))
{
    for (const auto* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
    {
        // Keeps each variable's current value, empty if unset, then points it at a child of root;
        // the final 1 lets setenv replace an existing value.
        saved.emplace_back(name, juce::SystemStats::getEnvironmentVariable(name, {}));
        ::setenv(name, root.getChildFile(name).getFullPathName().toRawUTF8(), 1);
    }
}

PrivateFolders::~PrivateFolders()
{
    // Puts back the saved values, then removes the whole folder tree.
    for (const auto& [name, value] : saved)
        ::setenv(name, value.toRawUTF8(), 1);
    root.deleteRecursively();
}
} // namespace flyvane::test

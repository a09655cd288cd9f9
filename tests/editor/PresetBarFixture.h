/*
 * Declares the fixture and helpers shared by the preset bar tests. PresetBarTest redirects the
 * user folders first, then builds the GUI, a processor, an editor window, and a PresetStore over
 * those same folders. Its helpers reach controls by component ID and drive the bar as a user
 * would: choosing menu items, typing into the name field, and answering the bar's questions.
 * Members are built in declaration order and destroyed in reverse, so the environment is
 * redirected before anything reads it and restored only after everything else is gone.
 */
#pragma once

#include "EditorControls.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PresetStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace flyvane::test
{
// One flattened menu entry: its text, the ID handed back when it is chosen, its enabled and ticked
// flags, and whether it came from a submenu.
struct MenuItem
{
    juce::String text;
    int id;
    bool enabled, ticked;
    bool inSubMenu;
};

// Top-level calls keep the default false; the recursion passes true for submenu entries.
std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu, bool inSubMenu = false);

// A menu's items by their text, those of the "Delete" submenu apart.
const MenuItem* find(const std::vector<MenuItem>& items, const juce::String& text, bool inSubMenu = false);

juce::String ellipsis(const juce::String& text);
juce::String quoted(const juce::String& name);

// Each test has user folders of its own, so that the presets it saves and the zoom it chooses reach
// no other test.
class PrivateFolders
{
public:
    PrivateFolders();
    ~PrivateFolders();

    // A fresh folder holding both redirected XDG folders; it is deleted in the destructor.
    const juce::File root;

private:
    // Names and earlier values of the variables overwritten in the constructor, restored in the
    // destructor.
    std::vector<std::pair<const char*, juce::String>> saved;
};

class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = open();
        ASSERT_NE(editor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
    }

    // Separate from SetUp so a test can close its editor and open a new one; it returns null when
    // the created editor is not a FlyvaneAudioProcessorEditor, and only a non-null window is
    // shown.
    std::unique_ptr<FlyvaneAudioProcessorEditor> open()
    {
        std::unique_ptr<FlyvaneAudioProcessorEditor> opened(
            dynamic_cast<FlyvaneAudioProcessorEditor*>(processor.createEditor()));
        if (opened != nullptr)
        {
            opened->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            opened->setVisible(true);
        }
        return opened;
    }

    PresetBar& bar()
    {
        return controls::get<PresetBar>(*editor, "presetBar");
    }

    juce::TextEditor& nameField()
    {
        return controls::get<juce::TextEditor>(*editor, "presetNameField");
    }

    // Builds a fresh menu on each call and hands the chosen item's ID to the bar's handler, as a
    // user's pick would; a missing or disabled item fails the assertion, which ends only this
    // helper.
    void choose(const juce::String& text, bool inSubMenu = false)
    {
        const auto items = itemsOf(bar().presetMenu());
        const auto* item = find(items, text, inSubMenu);
        ASSERT_NE(item, nullptr) << text;
        ASSERT_TRUE(item->enabled) << text;
        bar().presetMenuItemChosen(item->id);
    }

    // Types a name into the open field and presses Return.
    void typeName(const juce::String& name)
    {
        ASSERT_TRUE(nameField().isVisible());
        nameField().setText(name, false);
        // Runs the field's Return callback directly rather than sending a key event.
        nameField().onReturnKey();
    }

    void answer(bool yes)
    {
        ASSERT_TRUE(bar().isAsking());
        // Clicks Yes or No by component ID, then handles messages for 20 ms so any queued
        // follow-up work can run.
        controls::get<juce::Button>(*editor, yes ? "presetConfirm" : "presetCancel").triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    float value(const juce::String& id) const
    {
        return parameterValue(processor, id);
    }

    // Declared first, so the folders are redirected before the processor or the store is built.
    const PrivateFolders folders;
    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    std::unique_ptr<FlyvaneAudioProcessorEditor> editor;
    // Declared last, after the folders are redirected, so it works on the same preset folder the
    // bar reads.
    const PresetStore store;
};
} // namespace flyvane::test

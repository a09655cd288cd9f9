/*
 * Lets the user browse, load, save, rename and delete presets, choose the zoom and pick the
 * head-related filter set for headphones, keeping the processor's current preset and a PresetStore
 * of the user's files in step. The shown name and its modified mark come from refresh, which a 10
 * Hz timer runs alongside the message line's countdown. Menus are built anew each time they open,
 * and the user presets they list are kept so that a chosen item ID maps back to an entry by index.
 * Naming opens the text field and adds desktop-wide focus and mouse listeners that stopNaming
 * removes again; commitName then checks the name and saves or renames at once, or first asks on
 * the message line. Callbacks that arrive later, from menus, the file chooser or timers, reach the
 * bar only through a SafePointer.
 */
#include "PresetBar.h"

#include "EditorSettings.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "PresetValues.h"

#include <utility>

namespace flyvane
{
namespace
{
// Messages last 60 ticks of the bar's timer, which is six seconds at 10 Hz.
constexpr int refreshHz = 10;
constexpr int messageTicks = 6 * refreshHz;

// The bar's layout in its own pixels: one row of controls, and the message line under it.
constexpr int rowHeight = 26;
// The message line starts 6 px below the 26 px row.
constexpr int messageTop = 32;
constexpr int messageHeight = 22;
// The areas sit side by side with 4 px gaps: previous spans 29 to 55, the name 59 to 259 and next
// 263 to 289; the zoom starts at 297, 8 px after next.
const juce::Rectangle<int> previousArea { 29, 0, 26, rowHeight };
const juce::Rectangle<int> nameArea { 59, 0, 200, rowHeight };
const juce::Rectangle<int> nextArea { 263, 0, 26, rowHeight };
const juce::Rectangle<int> zoomArea { 297, 0, 74, rowHeight };

juce::String quoted(const juce::String& name)
{
    // The marks are built from UTF-8 bytes so that the source stays in ASCII.
    return juce::String::fromUTF8("\xe2\x80\x9c") + name + juce::String::fromUTF8("\xe2\x80\x9d");
}

juce::String ellipsis(const juce::String& text)
{
    return text + juce::String::fromUTF8("\xe2\x80\xa6");
}

// For example, 125 gives "125 %".
juce::String zoomText(int percent)
{
    return juce::String(percent) + " %";
}
} // namespace

PresetBar::PresetBar(FlyvaneAudioProcessor& processorToUse, PresetStore storeToUse)
    : processor(processorToUse), store(std::move(storeToUse)), messageLine(messageTicks)
{
    setComponentID("presetBar");
    // Set on the bar, this look reaches every child that has no look of its own.
    setLookAndFeel(&lookAndFeel);

    // The bar's empty parts let clicks through to the window.
    setInterceptsMouseClicks(false, true);

    previousButton.setTooltip("Previous preset");
    previousButton.onClick = [this] { step(-1); };
    nameButton.onClick = [this] { openPresetMenu(); };
    nextButton.setTooltip("Next preset");
    nextButton.onClick = [this] { step(1); };
    zoomButton.onClick = [this] { openZoomMenu(); };
    // The label reads 100 % until the editor calls showZoom.
    zoomButton.show(zoomText(zoomPercent));

    for (auto* button : { &previousButton, &nameButton, &nextButton, &zoomButton })
        addAndMakeVisible(*button);

    nameField.setComponentID("presetNameField");
    nameField.setFont(PresetBarLookAndFeel::font(14.0f));
    nameField.setJustification(juce::Justification::centred);
    nameField.setIndents(10, 5);
    // Only the length is capped; any character may be typed, and checkName judges the result.
    nameField.setInputRestrictions(PresetStore::maxNameLength);
    nameField.onReturnKey = [this] { commitName(); };
    nameField.onEscapeKey = [this] { cancelNaming(); };
    // The listener is registered with the desktop only while naming, so it hears clicks on any
    // component; a click in the field or in one of its children keeps the field open.
    clickElsewhere.onMouseDown = [this](const juce::MouseEvent& e)
    {
        if (e.eventComponent != &nameField && !nameField.isParentOf(e.eventComponent))
            cancelNaming();
    };
    // Hidden until naming starts; it covers the name button's area.
    addChildComponent(nameField);
    messageLine.addTo(*this);

    // Refreshing before the timer starts makes the first paint show the current name.
    refresh();
    startTimerHz(refreshHz);

    // A project whose own HRTF set could not be used says so when the window opens.
    if (const auto status = processor.getHrtfStatus(); status.isNotEmpty() && !status.startsWith("Playing through"))
        followHrtfStatus(300);
}

// The bar can go while the field is open, so the listeners that startNaming added are removed
// here, and the look is cleared before the member it points to is destroyed.
PresetBar::~PresetBar()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    juce::Desktop::getInstance().removeGlobalMouseListener(&clickElsewhere);
    stopTimer();
    setLookAndFeel(nullptr);
}

void PresetBar::resized()
{
    previousButton.setBounds(previousArea);
    nameButton.setBounds(nameArea);
    nextButton.setBounds(nextArea);
    zoomButton.setBounds(zoomArea);
    // The field and the name button share one area, and only one of them is visible at a time.
    nameField.setBounds(nameArea);
    messageLine.setBounds({ 0, messageTop, getWidth(), messageHeight });
}

// Only the label changes; onZoomChosen is not called, so the editor can call this without a loop.
void PresetBar::showZoom(int percent)
{
    zoomPercent = percent;
    zoomButton.show(zoomText(percent));
}

//==============================================================================
// Menus

juce::PopupMenu PresetBar::presetMenu()
{
    // Items whose name equals this one get a tick.
    const auto current = processor.programs.currentPreset.get().name;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeel);

    menu.addSectionHeader("Factory");
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A column of their own keeps the menu inside the smallest window.
        if (static_cast<int>(i) == firstSpacePreset)
        {
            menu.addColumnBreak();
            menu.addSectionHeader("In space");
        }

        // Factory preset i gets ID i + 1, which leaves 0 for a dismissed menu, as JUCE reports it.
        menu.addItem(factoryItemBase + static_cast<int>(i), presets[i].name, true, current == presets[i].name);
    }

    // The user's own and what can be done with presets in a second column, beside the factory's.
    menu.addColumnBreak();
    menu.addSectionHeader("Yours");
    // The listing is kept so that presetMenuItemChosen maps an ID to the same entry the user saw,
    // even if the files change while the menu is open.
    listedUserPresets = store.list();

    if (listedUserPresets.empty())
        menu.addItem(noUserPresetsItem, "None saved yet", false);

    juce::PopupMenu deletions;
    for (size_t i = 0; i < listedUserPresets.size(); ++i)
    {
        const auto& entry = listedUserPresets[i];
        // An unreadable entry stays selectable, so choosing it shows its problem through
        // loadUserPreset; it is never ticked. Deletion lists every entry, readable or not.
        const auto readable = entry.problem.isEmpty();
        // User IDs run from 1000 and deletion IDs from 3000, so the two ranges stay apart while
        // fewer than 2000 presets are listed.
        const auto id = static_cast<int>(i);
        menu.addItem(userItemBase + id, readable ? entry.name : entry.name + " (unreadable)", true,
                     readable && current == entry.name);
        deletions.addItem(deleteItemBase + id, ellipsis(entry.name));
    }

    menu.addSeparator();
    menu.addItem(saveAsItem, ellipsis("Save as"));

    // Renaming is offered only while the current preset is the user's own.
    if (isUserPreset(current))
        menu.addItem(renameItem, ellipsis("Rename"));

    if (!listedUserPresets.empty())
        menu.addSubMenu("Delete", deletions);

    // Binaural output's head-related filters: the built-in set or one of the user's own.
    const auto ownSet = processor.getHrtfFile();
    menu.addSeparator();
    menu.addSectionHeader("Headphones");
    // The built-in item is enabled only while an own set is in use, and ticked while none is; the
    // own item shows the file's name once one is chosen.
    menu.addItem(builtInHrtfItem, "MIT KEMAR (built-in)", ownSet.isNotEmpty(), ownSet.isEmpty());
    menu.addItem(ownHrtfItem, ownSet.isEmpty() ? ellipsis("Own SOFA file") : juce::File(ownSet).getFileName(), true,
                 ownSet.isNotEmpty());

    return menu;
}

void PresetBar::presetMenuItemChosen(int itemID)
{
    // Indices are checked against the listing the menu was built from.
    const auto numUser = static_cast<int>(listedUserPresets.size());

    // A dismissed menu (0) and the disabled placeholder match no branch, so only the refresh below
    // runs.
    if (itemID >= factoryItemBase && itemID < factoryItemBase + static_cast<int>(factoryPresets().size()))
    {
        messageLine.clear();
        // Clearing first keeps an older message from standing beside the new preset.
        processor.loadFactoryPreset(itemID - factoryItemBase);
    }
    else if (itemID >= userItemBase && itemID < userItemBase + numUser)
    {
        loadUserPreset(listedUserPresets[static_cast<size_t>(itemID - userItemBase)].name);
    }
    else if (itemID >= deleteItemBase && itemID < deleteItemBase + numUser)
    {
        const auto name = listedUserPresets[static_cast<size_t>(itemID - deleteItemBase)].name;
        // The name is captured by value, since the listing may be rebuilt before the question is
        // answered.
        messageLine.ask("Delete " + quoted(name) + "?", "Delete", [this, name] { remove(name); });
    }
    else if (itemID == saveAsItem)
    {
        startSaveAs();
    }
    else if (itemID == renameItem)
    {
        startRename();
    }
    else if (itemID == ownHrtfItem)
    {
        chooseHrtfFile();
    }
    else if (itemID == builtInHrtfItem)
    {
        // An empty path returns to the built-in set.
        processor.loadHrtfFile({});
        messageLine.clear();
    }

    // Runs after every choice, so the name and mark show the outcome at once instead of on the
    // next tick.
    refresh();
}

void PresetBar::chooseHrtfFile()
{
    // The member keeps the chooser alive until its asynchronous callback; it opens at the file of
    // the set in use.
    hrtfChooser = std::make_unique<juce::FileChooser>("An HRTF set for headphones", juce::File(processor.getHrtfFile()),
                                                      "*.sofa");
    hrtfChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe = juce::Component::SafePointer<PresetBar>(this)](const juce::FileChooser& chooser)
                             {
                                 // An empty File means the dialog was cancelled.
                                 if (safe == nullptr || chooser.getResult() == juce::File())
                                     return;

                                 safe->processor.loadHrtfFile(chooser.getResult().getFullPathName());
                                 // Up to 300 polls of 100 ms each, about 30 seconds.
                                 safe->followHrtfStatus(300);
                             });
}

// The set loads on a thread of its own: its outcome shows in the message line when it is known.
void PresetBar::followHrtfStatus(int attemptsLeft)
{
    // Each call shows the status and, while it still starts with "Loading", polls again 100 ms
    // later; once attempts run out the last status stays shown.
    const auto status = processor.getHrtfStatus();
    showMessage(status);

    if (status.startsWith("Loading") && attemptsLeft > 0)
        juce::Timer::callAfterDelay(100,
                                    [safe = juce::Component::SafePointer<PresetBar>(this), attemptsLeft]
                                    {
                                        if (safe != nullptr)
                                            safe->followHrtfStatus(attemptsLeft - 1);
                                    });
}

juce::PopupMenu PresetBar::zoomMenu() const
{
    juce::PopupMenu menu;
    // The menu needs a non-const pointer, and this method is const.
    menu.setLookAndFeel(const_cast<PresetBarLookAndFeel*>(&lookAndFeel));

    for (size_t i = 0; i < EditorSettings::zoomSteps.size(); ++i)
    {
        const auto percent = EditorSettings::zoomSteps[i];
        // IDs are index + 1, so zoomSteps[0] is item 1 and 0 is left for dismissal.
        menu.addItem(static_cast<int>(i) + 1, zoomText(percent), true, percent == zoomPercent);
    }

    return menu;
}

void PresetBar::zoomMenuItemChosen(int itemID)
{
    // The range test allows 0 to size, so 0 is rejected separately; with five steps, ID 5 picks
    // zoomSteps[4] and ID 6 returns.
    if (!juce::isPositiveAndNotGreaterThan(itemID, static_cast<int>(EditorSettings::zoomSteps.size())) || itemID == 0)
        return;

    if (onZoomChosen)
        onZoomChosen(EditorSettings::zoomSteps[static_cast<size_t>(itemID - 1)]);
}

// Menus open inside the window, drawn into the layout and zoomed with it, and close when the window
// does. A menu of its own on the desktop would take the keyboard from the window, which hands it
// back to its first control rather than to the name field that "Save as…" opens; and some hosts
// handle plug-in popups badly.
juce::PopupMenu::Options PresetBar::menuOptions(juce::Component& button)
{
    // The deletion check closes the menu if the bar is destroyed while it is open.
    return juce::PopupMenu::Options()
        .withTargetComponent(&button)
        .withParentComponent(getParentComponent())
        .withDeletionCheck(*this);
}

void PresetBar::openPresetMenu()
{
    // The callback runs after the menu closes, when the bar may be gone.
    const juce::Component::SafePointer<PresetBar> bar(this);
    presetMenu().showMenuAsync(menuOptions(nameButton),
                               [bar](int itemID)
                               {
                                   if (bar != nullptr)
                                       bar->presetMenuItemChosen(itemID);
                               });
}

void PresetBar::openZoomMenu()
{
    const juce::Component::SafePointer<PresetBar> bar(this);
    zoomMenu().showMenuAsync(menuOptions(zoomButton),
                             [bar](int itemID)
                             {
                                 if (bar != nullptr)
                                     bar->zoomMenuItemChosen(itemID);
                             });
}

void PresetBar::step(int direction)
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets())
        names.add(preset.name);

    // Unreadable user presets are skipped, so stepping never stops on a file that cannot load.
    for (const auto& entry : store.list())
        if (entry.problem.isEmpty())
            names.add(entry.name);

    // -1 when no preset is current or its name is not in the list.
    const auto current = names.indexOf(processor.programs.currentPreset.get().name);
    const auto count = names.size();
    // Adding count keeps the index positive: with 5 names, current 0 and direction -1 give (0 - 1
    // + 5) % 5 = 4. With no current preset, +1 goes to the first name and -1 to the last.
    const auto next = current < 0 ? (direction > 0 ? 0 : count - 1) : (current + direction % count + count) % count;
    const auto& name = names[next];

    messageLine.clear();

    // A name is looked up among the factory presets first.
    if (const auto index = findFactoryPreset(name.toStdString()); index >= 0)
        processor.loadFactoryPreset(index);
    else
        loadUserPreset(name);

    refresh();
}

//==============================================================================
// Naming, questions and messages

void PresetBar::startSaveAs()
{
    startNaming(Naming::saveAs);
}

void PresetBar::startRename()
{
    const auto current = processor.programs.currentPreset.get().name;

    if (!isUserPreset(current))
        return;

    // The original name is kept, because the field's text is what gets edited.
    renamingFrom = current;
    startNaming(Naming::rename);
}

void PresetBar::startNaming(Naming mode)
{
    messageLine.clear();
    // Set before the focus grab, so that globalFocusChanged already sees the field as open.
    naming = mode;

    // A factory preset's name cannot be taken, so a copy of one starts from nothing.
    const auto current = processor.programs.currentPreset.get().name;
    // A user preset's name is filled in and selected, so typing replaces it and Return alone keeps
    // it.
    nameField.setText(isUserPreset(current) ? current : juce::String(), false);
    nameField.selectAll();
    nameField.setVisible(true);
    nameButton.setVisible(false);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    juce::Desktop::getInstance().addGlobalMouseListener(&clickElsewhere);
    nameField.grabKeyboardFocus();
}

// A menu that has just closed hands the keyboard back to the window a moment later, and the window
// gives it to its first control: the field takes it back. Only a click elsewhere, or Escape, ends the
// naming.
void PresetBar::globalFocusChanged(juce::Component* focusedComponent)
{
    // Focus moving into the field, or any change while no field is open, needs nothing.
    if (naming == Naming::none || focusedComponent == &nameField)
        return;

    // Deferred so that the grab comes after the window has given the focus away; the field may
    // have closed by then, hence the checks.
    juce::MessageManager::callAsync(
        [field = juce::Component::SafePointer<juce::TextEditor>(&nameField)]
        {
            if (field != nullptr && field->isShowing())
                field->grabKeyboardFocus();
        });
}

void PresetBar::stopNaming()
{
    naming = Naming::none;
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    juce::Desktop::getInstance().removeGlobalMouseListener(&clickElsewhere);
    nameField.setVisible(false);
    nameButton.setVisible(true);
}

void PresetBar::commitName()
{
    if (naming == Naming::none)
        return;

    // Mode and text are read before stopNaming resets the mode and hides the field.
    const auto mode = naming;
    const auto name = nameField.getText().trim();
    stopNaming();

    if (const auto checked = PresetStore::checkName(name); checked.failed())
    {
        showMessage(checked.getErrorMessage());
        return;
    }

    if (mode == Naming::rename)
    {
        const auto from = renamingFrom;

        // An unchanged name ends the rename without a message.
        if (name == from)
            return;

        // Another case of its own name replaces nothing else.
        if (store.exists(name) && !PresetStore::sameName(name, from))
            messageLine.ask("Replace " + quoted(name) + "?", "Replace",
                            [this, from, name] { rename(from, name, true); });
        else
            rename(from, name, false);

        return;
    }

    // Saving over an existing preset asks first; the answer's callback saves with replace set.
    if (store.exists(name))
        messageLine.ask("Replace " + quoted(name) + "?", "Replace", [this, name] { save(name, true); });
    else
        save(name, false);
}

void PresetBar::cancelNaming()
{
    if (naming != Naming::none)
        stopNaming();
}

void PresetBar::showMessage(const juce::String& text)
{
    messageLine.show(text);
}

//==============================================================================
// The user's presets

bool PresetBar::isUserPreset(const juce::String& name) const
{
    // Empty names and factory names never count as the user's own, even when the store has a file
    // of that name.
    return name.isNotEmpty() && findFactoryPreset(name.toStdString()) < 0 && store.exists(name);
}

// A file that cannot be read says why, and the settings stay as they are.
void PresetBar::loadUserPreset(const juce::String& name)
{
    // On failure the processor is left untouched and the problem is shown.
    auto loaded = store.load(name);

    if (!loaded.state)
    {
        showMessage(loaded.problem);
        return;
    }

    messageLine.clear();
    processor.loadUserPreset(name, std::move(*loaded.state));
}

void PresetBar::save(const juce::String& name, bool replace)
{
    // On failure the current preset stays as it was.
    if (const auto saved = store.save(name, processor.presetState(), replace); saved.failed())
    {
        showMessage(saved.getErrorMessage());
        return;
    }

    // Recording the settings as they are under the new name clears the modified mark at the next
    // refresh.
    processor.programs.currentPreset.set(name, currentValues(processor.apvts));
    showMessage("Saved " + quoted(name) + ".");
    refresh();
}

void PresetBar::rename(const juce::String& from, const juce::String& to, bool replace)
{
    if (const auto renamed = store.rename(from, to, replace); renamed.failed())
    {
        showMessage(renamed.getErrorMessage());
        return;
    }

    // Only a rename of the current preset changes its name, and it keeps its recorded values.
    if (const auto current = processor.programs.currentPreset.get(); current.name == from)
        processor.programs.currentPreset.set(to, current.values);

    showMessage("Renamed to " + quoted(to) + ".");
    refresh();
}

void PresetBar::remove(const juce::String& name)
{
    // The current preset keeps its name even when it is the one deleted; the next menu lists the
    // store afresh.
    if (const auto removed = store.remove(name); removed.failed())
        showMessage(removed.getErrorMessage());
    else
        showMessage("Deleted " + quoted(name) + ".");
}

//==============================================================================
// What the bar shows

void PresetBar::refresh()
{
    const auto current = processor.programs.currentPreset.get();

    // With no name there is nothing to compare, so no mark is shown.
    if (current.name.isEmpty())
    {
        nameButton.show("No preset", true);
        nameButton.setMarked(false);
        return;
    }

    nameButton.show(current.name);
    auto values = current.values;

    // A state restored under a user preset's name brings no values: they are read from the
    // preset's file, once.
    if (!values && current.name != lookedUpPreset)
    {
        // The name is recorded before loading, so a file that fails to load is tried only once
        // rather than on every tick.
        lookedUpPreset = current.name;

        if (auto loaded = store.load(current.name); loaded.state)
        {
            values = valuesOf(*loaded.state, processor.apvts);
            // Filled into the processor, the values serve every later refresh without reading the
            // file again.
            processor.programs.currentPreset.fillIn(current.name, *values);
        }
    }

    // Without known values the name shows no mark; with them it is marked while any setting
    // differs.
    nameButton.setMarked(values && !sameSettings(processor.apvts, *values, currentValues(processor.apvts)));
}

juce::String PresetBar::shownName() const
{
    return nameButton.getButtonText();
}

bool PresetBar::showsModified() const
{
    return nameButton.isMarked();
}

juce::String PresetBar::shownMessage() const
{
    return messageLine.shownText();
}

bool PresetBar::isAsking() const
{
    return messageLine.isAsking();
}

// Every 100 ms the name and mark are brought up to date, then the message line counts down one
// tick.
void PresetBar::timerCallback()
{
    refresh();
    messageLine.tick();
}
} // namespace flyvane

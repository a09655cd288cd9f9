#pragma once

#include "PresetBarButton.h"
#include "PresetBarLookAndFeel.h"
#include "PresetMessageLine.h"
#include "PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class FlyvaneAudioProcessor;

namespace flyvane
{
// The bar at the top of the window: arrows to step through the presets, the current preset's name
// with a mark while the settings differ from it, a menu of the factory presets and the user's own
// with "Save as…", "Rename…" and "Delete", and the zoom. Below it a line for short messages and
// for the questions asked before a preset is replaced or deleted.
//
// Its controls carry component IDs: "presetPrevious", "presetName", "presetNext", "zoom",
// "presetNameField", "presetMessage", "presetConfirm" and "presetCancel".
class PresetBar : public juce::Component, private juce::Timer, private juce::FocusChangeListener
{
public:
    // The items of the preset menu.
    static constexpr int factoryItemBase = 1;
    static constexpr int userItemBase = 1000;
    static constexpr int deleteItemBase = 3000;
    static constexpr int noUserPresetsItem = 4999;
    static constexpr int saveAsItem = 5001;
    static constexpr int renameItem = 5002;
    static constexpr int ownHrtfItem = 5003;
    static constexpr int builtInHrtfItem = 5004;

    PresetBar(FlyvaneAudioProcessor& processor, PresetStore store);
    ~PresetBar() override;

    // Called with a zoom chosen in the bar, in percent; the editor applies it.
    std::function<void(int percent)> onZoomChosen;

    // The zoom the window has, as the bar shows it.
    void showZoom(int percent);

    void resized() override;

    // What the menus hold, and what choosing one of their items does. The buttons open the menus
    // with these; tests call them directly.
    juce::PopupMenu presetMenu();
    void presetMenuItemChosen(int itemID);
    juce::PopupMenu zoomMenu() const;
    void zoomMenuItemChosen(int itemID);

    // Loads the preset before (-1) or after (+1) the current one: the factory presets, then the
    // user's own that can be read, round in a circle.
    void step(int direction);

    // Opens the name field for saving the settings as a new preset, or renaming the current one.
    void startSaveAs();
    void startRename();

    // A short message on the line below the bar, for a few seconds.
    void showMessage(const juce::String& text);

    // What the bar shows.
    juce::String shownName() const;
    bool showsModified() const;
    juce::String shownMessage() const;
    bool isAsking() const;

    // Brings the name and its mark up to date with the processor; the bar's timer calls it.
    void refresh();

private:
    enum class Naming
    {
        none,
        saveAs,
        rename
    };

    void timerCallback() override;
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void stopNaming();
    juce::PopupMenu::Options menuOptions(juce::Component& button);
    void openPresetMenu();
    void openZoomMenu();
    void startNaming(Naming mode);
    void commitName();
    void cancelNaming();
    void chooseHrtfFile();
    void followHrtfStatus(int attemptsLeft);

    std::unique_ptr<juce::FileChooser> hrtfChooser;
    void loadUserPreset(const juce::String& name);
    void save(const juce::String& name, bool replace);
    void rename(const juce::String& from, const juce::String& to, bool replace);
    void remove(const juce::String& name);
    bool isUserPreset(const juce::String& name) const;

    FlyvaneAudioProcessor& processor;
    const PresetStore store;

    // Declared before the controls, so that it outlives them.
    PresetBarLookAndFeel lookAndFeel;

    PresetBarButton previousButton { "presetPrevious", PresetBarButton::Kind::previous };
    PresetBarButton nameButton { "presetName", PresetBarButton::Kind::menu };
    PresetBarButton nextButton { "presetNext", PresetBarButton::Kind::next };
    PresetBarButton zoomButton { "zoom", PresetBarButton::Kind::menu };
    juce::TextEditor nameField;
    PresetMessageLine messageLine;

    // The user's presets as the preset menu last listed them, by item.
    std::vector<PresetStore::Entry> listedUserPresets;

    Naming naming = Naming::none;
    juce::String renamingFrom;

    // While the field is open: a click anywhere else in the plug-in closes it.
    struct ClickElsewhere : juce::MouseListener
    {
        std::function<void(const juce::MouseEvent&)> onMouseDown;
        void mouseDown(const juce::MouseEvent& e) override
        {
            onMouseDown(e);
        }
    } clickElsewhere;
    juce::String lookedUpPreset;
    int zoomPercent = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
} // namespace flyvane

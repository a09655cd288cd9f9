// The preset bar, in a window on the test display: the menus' contents and what their items do,
// the arrows, the name field, the questions asked before replacing or deleting, and the messages
// for what cannot be done.

#include "EditorControls.h"
#include "EditorMouse.h"
#include "EditorPictures.h"
#include "EditorSettings.h"
#include "FactoryPresets.h"
#include "FreshFolder.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PresetBarFixture.h"
#include "PresetStore.h"
#include "PresetValues.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
namespace controls = flyvane::controls;
namespace pics = flyvane::pictures;
using Editor = FlyvaneAudioProcessorEditor;
using flyvane::PresetBar;
using flyvane::PresetStore;
using flyvane::test::ellipsis;
using flyvane::test::find;
using flyvane::test::itemsOf;
using flyvane::test::PresetBarTest;
using flyvane::test::quoted;

TEST_F(PresetBarTest, SitsAtTheTopCentreClearOfEveryControlAndOfTheCourse)
{
    // The content component holding the bar and every other control.
    auto& content = *bar().getParentComponent();
    const auto barArea = bar().getBoundsInParent();
    // The editor is 800 wide, so a centred bar has its centre at x 400.
    EXPECT_EQ(barArea.getCentreX(), 400);
    EXPECT_LE(barArea.getBottom(), 125) << "above the highest course the motion display draws";

    // Each part is moved from bar coordinates into content coordinates, then must lie inside 800
    // by 500 and touch no other child of content.
    for (auto* part : bar().getChildren())
    {
        const auto area = part->getBoundsInParent() + barArea.getPosition();
        EXPECT_TRUE(juce::Rectangle<int>(800, 500).contains(area)) << part->getComponentID();

        for (auto* control : content.getChildren())
        {
            if (control != &bar())
            {
                EXPECT_FALSE(area.intersects(control->getBoundsInParent()))
                    << part->getComponentID() << " covers " << control->getComponentID();
            }
        }
    }

    // The arrows, the name and the zoom form one centred row.
    const auto row = controls::find(*editor, "presetPrevious")
                         ->getBoundsInParent()
                         .getUnion(controls::find(*editor, "zoom")->getBoundsInParent());
    // The row is measured in bar coordinates, so the bar's x is added before comparing with 400,
    // within one pixel.
    EXPECT_NEAR(row.getCentreX() + barArea.getX(), 400, 1);
}

TEST_F(PresetBarTest, TheMenuListsTheFactoryPresetsTheUsersAndSaveAs)
{
    ASSERT_TRUE(store.save("Mine", processor.presetState(), false).wasOk());
    // Text that is not valid XML, which the menu must list as unreadable.
    ASSERT_TRUE(store.getFolder().getChildFile("Broken.flyvane").replaceWithText("<PARAMETERS"));

    const auto items = itemsOf(bar().presetMenu());
    for (const auto& preset : flyvane::factoryPresets())
    {
        const auto* item = find(items, preset.name);
        ASSERT_NE(item, nullptr) << preset.name;
        // Only Default is ticked, as the preset a fresh processor starts with.
        EXPECT_EQ(item->ticked, juce::String(preset.name) == "Default");
        // A Delete submenu entry is the name in ellipsis form; no factory preset may have one.
        EXPECT_EQ(find(items, ellipsis(preset.name), true), nullptr) << "factory presets cannot be deleted";
    }

    ASSERT_NE(find(items, "Mine"), nullptr);
    ASSERT_NE(find(items, "Broken (unreadable)"), nullptr);
    EXPECT_TRUE(find(items, "Broken (unreadable)")->enabled) << "choosing it says what is wrong";
    EXPECT_NE(find(items, ellipsis("Save as")), nullptr);
    // The current preset is a factory one, so Rename must be absent.
    EXPECT_EQ(find(items, ellipsis("Rename")), nullptr) << "only a user preset can be renamed";
    EXPECT_NE(find(items, ellipsis("Mine"), true), nullptr);
    EXPECT_NE(find(items, ellipsis("Broken"), true), nullptr);
}

TEST_F(PresetBarTest, ChoosingAFactoryPresetSetsItsValuesAndTheMarkShowsLaterChanges)
{
    choose("Jet Fly-By");
    const auto& jet = flyvane::factoryPresets()[static_cast<size_t>(flyvane::findFactoryPreset("Jet Fly-By"))];
    // The processor's values must equal the preset's own, as passed through fitted for this
    // processor's parameters.
    EXPECT_EQ(flyvane::currentValues(processor.apvts), flyvane::fitted(processor.apvts, flyvane::valuesOf(jet)));
    EXPECT_EQ(bar().shownName(), "Jet Fly-By");
    EXPECT_FALSE(bar().showsModified());
    EXPECT_EQ(processor.getCurrentProgram(), 1);

    // The knob turns with it, and a turn of the knob sets the mark until it is back.
    EXPECT_FLOAT_EQ(static_cast<float>(controls::slider(*editor, angleID).getValue()), jet.angle);
    // Moving the angle to 200 and calling refresh turns the mark on; moving it back to the
    // preset's angle and calling refresh turns it off.
    flyvane::test::setParameter(processor, angleID, 200.0f);
    bar().refresh();
    EXPECT_TRUE(bar().showsModified());
    flyvane::test::setParameter(processor, angleID, jet.angle);
    bar().refresh();
    EXPECT_FALSE(bar().showsModified());

    // "fly" is a trigger, not a setting.
    flyvane::test::setParameter(processor, flyID, 1.0f);
    bar().refresh();
    EXPECT_FALSE(bar().showsModified());
}

TEST_F(PresetBarTest, TheArrowsStepThroughFactoryThenUserPresetsRoundInACircle)
{
    ASSERT_TRUE(store.save("Mine", processor.presetState(), false).wasOk());
    ASSERT_TRUE(store.getFolder().getChildFile("Broken.flyvane").replaceWithText("<PARAMETERS"));
    controls::EditorMouse mouse(*editor);
    auto& previous = *controls::find(*editor, "presetPrevious");
    auto& next = *controls::find(*editor, "presetNext");
    const auto& presets = flyvane::factoryPresets();

    // From Default, the first factory preset, one step forward reaches the second one.
    mouse.click(next);
    EXPECT_EQ(bar().shownName(), presets[1].name);
    // Two steps back from the second factory preset wrap past Default into the user presets; one
    // more step back reaches the last factory preset, so the unreadable file never shows.
    mouse.click(previous);
    mouse.click(previous);
    EXPECT_EQ(bar().shownName(), "Mine") << "the unreadable one is skipped";
    mouse.click(previous);
    EXPECT_EQ(bar().shownName(), presets.back().name);
    // A step loads the preset's values as well as its name, so vol must match.
    EXPECT_EQ(value(volID), presets.back().vol);
    // From the last factory preset, two steps forward pass the one readable user preset and wrap
    // round to Default.
    mouse.click(next);
    mouse.click(next);
    EXPECT_EQ(bar().shownName(), "Default");
}

TEST_F(PresetBarTest, SaveAsWritesThePresetAndAsksBeforeReplacingOne)
{
    flyvane::test::setParameter(processor, volID, 33.0f);
    choose(ellipsis("Save as"));
    // Spaces around the name are trimmed, so the preset is stored and shown as Mine.
    typeName("  Mine  ");
    EXPECT_EQ(bar().shownName(), "Mine");
    EXPECT_FALSE(bar().showsModified());
    EXPECT_EQ(bar().shownMessage(), "Saved " + quoted("Mine") + ".");
    ASSERT_TRUE(store.exists("Mine"));

    // Saving under the same name again asks first; No keeps the file, Yes replaces it.
    flyvane::test::setParameter(processor, volID, 77.0f);
    bar().refresh();
    EXPECT_TRUE(bar().showsModified());
    // The file's text before the refused replacement, compared again after No.
    const auto before = store.getFolder().getChildFile("Mine.flyvane").loadFileAsString();
    choose(ellipsis("Save as"));
    EXPECT_EQ(nameField().getText(), "Mine") << "the field starts from the current user preset's name";
    typeName("Mine");
    EXPECT_EQ(bar().shownMessage(), "Replace " + quoted("Mine") + "?");
    answer(false);
    EXPECT_EQ(store.getFolder().getChildFile("Mine.flyvane").loadFileAsString(), before);

    choose(ellipsis("Save as"));
    typeName("Mine");
    answer(true);
    // Yes wrote the new vol value of 77 into the file.
    EXPECT_FLOAT_EQ(static_cast<float>(*store.load("Mine").state->values.at(volID)), 77.0f);
    EXPECT_FALSE(bar().showsModified());
}

TEST_F(PresetBarTest, ANameNoPresetCanHaveIsRefusedWithItsReason)
{
    struct Case
    {
        const char* name;
        const char* message;
    };
    // Only the end of each message is compared, so whatever comes before the reason is not
    // checked.
    const Case cases[] = {
        { ".hidden", "A preset name cannot start with a dot." },
        { "a/b", "A preset name cannot contain / or \\." },
        { "", "A preset needs a name." },
        { "Jet Fly-By", "is the name of a factory preset." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        choose(ellipsis("Save as"));
        typeName(c.name);
        EXPECT_TRUE(bar().shownMessage().endsWith(c.message)) << bar().shownMessage();
        // A refused name leaves the shown preset unchanged.
        EXPECT_EQ(bar().shownName(), "Default");
    }

    // None of the refused names produced a file.
    EXPECT_TRUE(store.list().empty());
}

TEST_F(PresetBarTest, EscapeOrAClickElsewhereLeavesTheNameField)
{
    choose(ellipsis("Save as"));
    ASSERT_TRUE(nameField().isVisible());
    nameField().setText("Never", false);
    // Escape closes the field, brings back the name display and saves nothing.
    nameField().onEscapeKey();
    EXPECT_FALSE(nameField().isVisible());
    EXPECT_TRUE(controls::find(*editor, "presetName")->isVisible());

    choose(ellipsis("Save as"));
    controls::EditorMouse mouse(*editor);
    // A click on another control takes focus away, and the field closes once queued messages have
    // been handled.
    mouse.click(controls::slider(*editor, volID));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(nameField().isVisible());
    EXPECT_TRUE(store.list().empty());
}

TEST_F(PresetBarTest, EachKindOfUnreadablePresetSaysWhyAndChangesNoParameter)
{
    ASSERT_TRUE(store.getFolder().createDirectory().wasOk());
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        { "Damaged", "<PARAMETERS><PARAM id=\"vol\" value=", "is damaged or not a Flyvane preset." },
        { "Foreign", "<svg/>", "is damaged or not a Flyvane preset." },
        { "Huge", std::string(100000, ' '), "is too large to be a preset." },
        { "Newer", "<PARAMETERS version=\"9\"/>", "was saved by a newer version of Flyvane." },
    };
    for (const auto& c : cases)
        ASSERT_TRUE(store.getFolder()
                        .getChildFile(juce::String(c.name) + ".flyvane")
                        .replaceWithData(c.bytes.data(), c.bytes.size()));
    // A zero-byte file made with create(); its message is checked after the loop.
    ASSERT_TRUE(store.getFolder().getChildFile("Empty.flyvane").create().wasOk());

    // A snapshot of every parameter, compared after each failed load.
    const auto before = flyvane::test::parameterValues(processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        choose(juce::String(c.name) + " (unreadable)");
        EXPECT_EQ(bar().shownMessage(), quoted(c.name) + " " + c.message);
        EXPECT_EQ(flyvane::test::parameterValues(processor), before);
        EXPECT_EQ(bar().shownName(), "Default");
    }

    choose("Empty (unreadable)");
    EXPECT_EQ(bar().shownMessage(), quoted("Empty") + " is empty.");
    EXPECT_EQ(flyvane::test::parameterValues(processor), before);
}

TEST_F(PresetBarTest, RenameAndDeleteWorkOnUserPresetsAndDeleteAsksFirst)
{
    flyvane::test::setParameter(processor, angleID, 123.0f);
    // Saved with angle 123, so the rename can be shown to carry the contents along with the name.
    ASSERT_TRUE(store.save("Mine", processor.presetState(), false).wasOk());
    choose("Mine");
    EXPECT_EQ(bar().shownName(), "Mine");

    choose(ellipsis("Rename"));
    typeName("Yours Truly");
    EXPECT_EQ(bar().shownName(), "Yours Truly");
    // Renaming moves the file: the old name no longer exists.
    EXPECT_FALSE(store.exists("Mine"));
    EXPECT_FLOAT_EQ(static_cast<float>(*store.load("Yours Truly").state->values.at(angleID)), 123.0f);

    // Another case of its own name is the same preset's: renamed without asking to replace anything.
    choose(ellipsis("Rename"));
    // A change of case only is taken as the same preset, so it is renamed in place with no
    // question and one preset remains; loading by another case later returns the stored name Yours
    // Truly.
    typeName("YOURS truly");
    EXPECT_FALSE(bar().isAsking()) << bar().shownMessage();
    EXPECT_EQ(bar().shownName(), "YOURS truly");
    EXPECT_EQ(store.list().size(), 1u);
    choose(ellipsis("Rename"));
    typeName("Yours Truly");
    EXPECT_EQ(store.load("yours truly").name, "Yours Truly");

    // The Delete entry sits in the submenu under the preset's name in ellipsis form.
    choose(ellipsis("Yours Truly"), true);
    EXPECT_EQ(bar().shownMessage(), "Delete " + quoted("Yours Truly") + "?");
    answer(false);
    EXPECT_TRUE(store.exists("Yours Truly"));

    choose(ellipsis("Yours Truly"), true);
    answer(true);
    EXPECT_FALSE(store.exists("Yours Truly"));
    EXPECT_EQ(bar().shownMessage(), "Deleted " + quoted("Yours Truly") + ".");
    EXPECT_FLOAT_EQ(value(angleID), 123.0f) << "deleting a preset changes no setting";
}

// The menu reads every file of the folder: a pipe among them shows as unreadable at once, says why
// when chosen, and the arrows pass it by. A watchdog ends the test if the window stalls on it.
TEST_F(PresetBarTest, APipeInThePresetFolderNeverStallsTheWindow)
{
    ASSERT_TRUE(store.save("Mine", processor.presetState(), false).wasOk());
    const auto pipe = store.getFolder().getChildFile("Pipe.flyvane");
    // A named pipe with no writer, on which a blocking open or read would wait indefinitely.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // Starting from the last factory preset, two steps forward cross every user preset, the pipe
    // included, and wrap to the first factory preset.
    processor.loadFactoryPreset(static_cast<int>(flyvane::factoryPresets().size()) - 1);
    const auto before = flyvane::test::parameterValues(processor);
    controls::EditorMouse mouse(*editor);
    auto& next = *controls::find(*editor, "presetNext");

    flyvane::test::Progress progress("message (the preset menu over a pipe)");
    // The watchdog is handed this progress and a 20 second limit; step() is called after each
    // stage that could block, and finish() after the last.
    const flyvane::test::Watchdog watchdog({ &progress }, std::chrono::seconds(20));

    const auto items = itemsOf(bar().presetMenu());
    progress.step();
    EXPECT_NE(find(items, "Pipe (unreadable)"), nullptr);
    choose("Pipe (unreadable)");
    progress.step();
    EXPECT_EQ(bar().shownMessage(), quoted("Pipe") + " is a pipe, not a file.");
    EXPECT_EQ(flyvane::test::parameterValues(processor), before);

    mouse.click(next);
    progress.step();
    EXPECT_EQ(bar().shownName(), "Mine") << "the arrow skips to the next readable preset";
    mouse.click(next);
    progress.finish();
    EXPECT_EQ(bar().shownName(), flyvane::factoryPresets().front().name);
}

TEST_F(PresetBarTest, AReopenedProjectShowsItsPresetAndWhetherTheSettingsMovedSince)
{
    flyvane::test::setParameter(processor, volID, 21.0f);
    ASSERT_TRUE(store.save("Mine", processor.presetState(), false).wasOk());
    choose("Mine");
    // Pitch is moved after choosing Mine, so the saved project state no longer matches the preset.
    flyvane::test::setParameter(processor, pitchID, 3.0f);
    juce::MemoryBlock moved;
    processor.getStateInformation(moved);
    // The editor is closed here; each case below opens its own processor and window.
    editor.reset();

    struct Case
    {
        const char* label;
        std::function<void(FlyvaneAudioProcessor&)> setUp;
        const char* name;
        bool marked;
    };
    const Case cases[] = {
        { "a user preset, moved since",
          [&](FlyvaneAudioProcessor& p) { p.setStateInformation(moved.getData(), static_cast<int>(moved.getSize())); },
          "Mine", true },
        { "a user preset as saved",
          [&](FlyvaneAudioProcessor& p)
          {
              p.setStateInformation(moved.getData(), static_cast<int>(moved.getSize()));
              // Pitch goes back to 50, which must be the value Mine was saved with, since the mark
              // is expected off.
              flyvane::test::setParameter(p, pitchID, 50.0f);
          },
          "Mine", false },
        { "a program the host chose", [](FlyvaneAudioProcessor& p) { p.setCurrentProgram(4); },
          flyvane::factoryPresets()[4].name, false },
        { "a state from before presets",
          [&](FlyvaneAudioProcessor& p)
          {
              // Takes the XML text inside the saved block, drops the preset attribute and writes
              // it back as binary state, imitating a project saved before presets existed.
              const auto text = juce::String::fromUTF8(static_cast<const char*>(moved.getData()) + 8,
                                                       static_cast<int>(moved.getSize()) - 9)
                                    .replace(" preset=\"Mine\"", "");
              juce::MemoryBlock block;
              p.copyXmlToBinary(*juce::parseXML(text), block);
              p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
          },
          "No preset", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        FlyvaneAudioProcessor reopened { FlyvaneAudioProcessorEditor::create };
        c.setUp(reopened);
        // Lets queued messages run before the window is built.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        std::unique_ptr<Editor> window(dynamic_cast<Editor*>(reopened.createEditor()));
        auto& reopenedBar = controls::get<PresetBar>(*window, "presetBar");
        EXPECT_EQ(reopenedBar.shownName(), c.name);
        EXPECT_EQ(reopenedBar.showsModified(), c.marked);
    }
}

TEST_F(PresetBarTest, TheWindowClosesCleanlyWhileAMenuIsOpen)
{
    for (const auto* button : { "presetName", "zoom" })
    {
        SCOPED_TRACE(button);
        controls::EditorMouse mouse(*editor);
        // A menu opened inside the window adds one child to the content component, so the count
        // before the click is the baseline.
        const auto controlsBefore = bar().getParentComponent()->getNumChildComponents();
        mouse.click(*controls::find(*editor, button));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        ASSERT_EQ(bar().getParentComponent()->getNumChildComponents(), controlsBefore + 1)
            << "a menu opened inside the window";

        // Closing the window with the menu open must leave no active menu, so
        // dismissAllActiveMenus has nothing to dismiss and returns false.
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), false);
        // A new window for the next button and for TearDown.
        editor = open();
    }
}
} // namespace

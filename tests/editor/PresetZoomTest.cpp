// The zoom, chosen from the preset bar's menu: the zoomed window, its controls and its pictures.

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

class Zoom : public PresetBarTest
{
protected:
    void chooseZoom(int percent)
    {
        for (const auto& item : itemsOf(bar().zoomMenu()))
            if (item.text == juce::String(percent) + " %")
                bar().zoomMenuItemChosen(item.id);
    }
};

TEST_F(Zoom, EachStepScalesTheWholeWindowAroundTheSameLayout)
{
    for (const auto percent : flyvane::EditorSettings::zoomSteps)
    {
        SCOPED_TRACE(percent);
        chooseZoom(percent);
        const auto scale = static_cast<float>(percent) / 100.0f;
        EXPECT_EQ(editor->getWidth(), juce::roundToInt(800 * scale));
        EXPECT_EQ(editor->getHeight(), juce::roundToInt(500 * scale));
        EXPECT_FALSE(editor->isResizable());
        EXPECT_EQ(controls::get<juce::Button>(*editor, "zoom").getButtonText(), juce::String(percent) + " %");

        // Every control keeps its place in the layout and takes that place scaled in the window.
        for (const auto* id : { "angleSlider", "speedSyncButton", "mixSlider", "presetName", "flyButton" })
        {
            auto* control = controls::find(*editor, id);
            const auto inWindow = editor->getLocalArea(control, control->getLocalBounds().toFloat());
            const auto inLayout =
                control->getBoundsInParent().toFloat() + (control->getParentComponent()->getComponentID() == "content"
                                                              ? juce::Point<float>()
                                                              : bar().getPosition().toFloat());
            EXPECT_NEAR(inWindow.getX(), inLayout.getX() * scale, 0.01f) << id;
            EXPECT_NEAR(inWindow.getWidth(), inLayout.getWidth() * scale, 0.01f) << id;
        }
    }
}

TEST_F(Zoom, ControlsAnswerWhereTheZoomedWindowDrawsThem)
{
    chooseZoom(150);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    controls::EditorMouse mouse(*editor);
    auto& sync = controls::button(*editor, speedSyncID);
    const auto centre = mouse.centreOf(sync);
    EXPECT_NEAR(centre.x - editor->getScreenPosition().x, (673 + 25) * 1.5f, 1.0f);

    const auto before = value(speedSyncID);
    mouse.click(sync);
    EXPECT_NE(value(speedSyncID), before);

    // And the bar's own buttons: the arrow steps to the next preset.
    mouse.click(*controls::find(*editor, "presetNext"));
    EXPECT_EQ(bar().shownName(), flyvane::factoryPresets()[1].name);
}

TEST_F(Zoom, TheChoiceIsRememberedForNewWindowsAndABadSettingsFileMeansOneHundred)
{
    chooseZoom(150);
    const auto file = flyvane::EditorSettings::defaultFile();
    EXPECT_TRUE(file.isAChildOf(folders.root));
    EXPECT_TRUE(file.loadFileAsString().contains("zoom=\"150\"")) << file.loadFileAsString();

    const auto reopened = open();
    EXPECT_EQ(reopened->getWidth(), 1200);
    EXPECT_EQ(reopened->getHeight(), 750);
    EXPECT_EQ(reopened->getZoom(), 150);

    for (const auto* text :
         { "<FLYVANE_EDITOR zoom=\"130\"/>", "<FLYVANE_EDITOR zoom=\"-1\"/>", "garbage", "<OTHER zoom=\"150\"/>", "" })
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(file.replaceWithText(text) || juce::String(text).isEmpty());
        EXPECT_EQ(open()->getWidth(), 800);
    }

    // A settings folder that cannot be made: the zoom applies, and the bar says it is not kept.
    file.getParentDirectory().deleteRecursively();
    ASSERT_TRUE(file.getParentDirectory().replaceWithText("a file where the folder should be"));
    chooseZoom(125);
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_TRUE(bar().shownMessage().startsWith("The zoom is not remembered: Cannot create the folder"))
        << bar().shownMessage();
}

// The picture behind the controls keeps its cached artwork at every zoom, scaled once for the
// pixels it is shown at, and matches the artwork scaled afresh.
TEST_F(Zoom, ThePictureMatchesTheArtworkScaledToEachZoom)
{
    processor.engine().pass().length = 1000;
    processor.engine().pass().position = 400;

    for (const auto percent : flyvane::EditorSettings::zoomSteps)
    {
        SCOPED_TRACE(percent);
        editor->setZoom(percent);
        const auto ours = pics::paintEditorLayer(*editor);
        const auto plain = pics::plainPicture(800, 500, 45.0f, 400, 1000, static_cast<float>(percent) / 100.0f);
        ASSERT_EQ(ours.getBounds(), plain.getBounds());
        EXPECT_LE(pics::maxPixelDifference(ours, plain), 4);

        if (::testing::Test::HasFailure())
        {
            pics::saveForReview(ours, "zoom-ours-" + juce::String(percent));
            pics::saveForReview(plain, "zoom-plain-" + juce::String(percent));
        }
    }
}

// What moves is repainted alone at every zoom: the ring's old and new places, scaled.
TEST_F(Zoom, OnlyWhatMovesIsRepaintedAtEveryZoom)
{
    processor.engine().pass().length = 1000;

    for (const auto percent : flyvane::EditorSettings::zoomSteps)
    {
        SCOPED_TRACE(percent);
        editor->setZoom(percent);
        processor.engine().pass().position = 400;
        editor->repaintMotionDisplay();
        processor.engine().pass().position = 410;
        const auto marked = editor->repaintMotionDisplay();
        const auto scale = static_cast<float>(percent) / 100.0f;
        const auto inWindow = editor->getLocalArea(controls::find(*editor, "content"), marked);
        EXPECT_LT(inWindow.getWidth() * inWindow.getHeight(), 50.0f * 50.0f * scale * scale) << inWindow.toString();

        // A repaint of that area alone draws what a whole paint shows there.
        const auto whole = pics::paintEditorLayer(*editor);
        processor.engine().pass().position = 900;
        juce::Image partial(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(partial);
            g.reduceClipRegion(inWindow);
            editor->paint(g);
        }
        juce::Image expected(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(expected);
            g.reduceClipRegion(inWindow);
            g.drawImageAt(whole, 0, 0);
        }
        EXPECT_EQ(pics::maxPixelDifference(partial, expected), 0);
        processor.engine().pass().position = 410;
    }
}
} // namespace

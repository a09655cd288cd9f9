#pragma once

#include "ChoiceSwitches.h"
#include "CourseView.h"
#include "CueMark.h"
#include "FlyButton.h"
#include "HorizontalSliderLookAndFeel.h"
#include "LabelLookAndFeel.h"
#include "LabelledSlider.h"
#include "LargeRotarySliderLookAndFeel.h"
#include "MotionDisplay.h"
#include "PluginProcessor.h"
#include "PresetBar.h"
#include "SmallRotarySliderLookAndFeel.h"
#include "StartSelector.h"
#include "SyncButtonLookAndFeel.h"
#include "TooltipLookAndFeel.h"
#include "ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class RepaintTimer;

// The plug-in window: its controls bound to the parameters, their value labels, the preset bar,
// and the layout. Every control carries a component ID, its parameter's ID followed by "Slider",
// "Label" or "Button" ("volSlider", "volLabel", "speedSyncButton").
//
// Everything sits in one 800 x 500 content component ("content"), which the zoom scales as a whole:
// the window is 800 x 500 times the zoom, and the layout inside never changes.
class FlyvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~FlyvaneAudioProcessorEditor() override;

    // The window for a processor, as its createEditor hands it to the host: the factory the
    // plug-in's entry gives every processor it makes.
    static juce::AudioProcessorEditor* create(FlyvaneAudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Repaints only the parts of the motion display that moved since the last call and returns the
    // area it marked (empty when nothing moved). The repaint timer calls this on every tick.
    juce::Rectangle<int> repaintMotionDisplay();

    // What the repaint timer does on every tick: flashes the cue mark for new cues, follows the
    // output format and moves the pictures of the pass.
    void followProcessor();

    // The Fly button's hint, one line.
    static const char* const flyTooltip;

    // Scales the whole window: one of EditorSettings::zoomSteps, in percent. The window opens at the
    // zoom the user last chose in the preset bar.
    void setZoom(int percent);
    int getZoom() const;

private:
    using ValueFormat = flyvane::ValueText::Format;
    using Typing = flyvane::LabelledSlider::Typing;

    void initializeControls();
    void showSelectedSpeedKnob();
    void showOutputFormat(const flyvane::OutputFormat& format);
    void showSelectedView();
    float currentValue(const juce::String& id) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    FlyvaneAudioProcessor& audioProcessor;
    std::unique_ptr<RepaintTimer> repaintTimer;

    // Holds every control at its place in the 800 x 500 layout, and scales them with the zoom.
    juce::Component content;
    int zoom = 100;

    // The look-and-feels come before the controls: members go in reverse order, so every control
    // is gone before the look it is drawn with.
    flyvane::LargeRotarySliderLookAndFeel largeKnobLook;
    flyvane::SmallRotarySliderLookAndFeel smallKnobLook;
    flyvane::HorizontalSliderLookAndFeel linearSliderLook;
    flyvane::SyncButtonLookAndFeel switchLook;
    flyvane::LabelLookAndFeel labelLook;
    flyvane::TooltipLookAndFeel tooltipLook;

    const flyvane::LabelledSlider::Look largeKnob;
    const flyvane::LabelledSlider::Look smallKnob;
    const flyvane::LabelledSlider::Look linearSlider;

    // What the labels say.
    const juce::StringArray noteValueNames;
    const flyvane::ValueText valueText;

    // The pass: its angle and speed, synced to the host's tempo or free, and its level, Doppler and
    // reverb.
    flyvane::LabelledSlider angle;
    flyvane::LabelledSlider speedBpm;
    flyvane::LabelledSlider speedFree;
    juce::ToggleButton syncButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    flyvane::LabelledSlider vol;
    flyvane::LabelledSlider pitch;
    flyvane::LabelledSlider verb;

    // The level in, the mix and the level out, along the bottom.
    flyvane::LabelledSlider input;
    flyvane::LabelledSlider mix;
    flyvane::LabelledSlider output;

    // When passes start, and the button that starts one.
    flyvane::StartSelector startSelector;
    flyvane::FlyButton flyButton;

    // What cues a pass in Cue besides Fly, how loud an onset must be, and the mark that flashes
    // at each cue.
    flyvane::ChoiceSwitches triggerSwitches;
    flyvane::LabelledSlider threshold;
    flyvane::CueMark cueMark;

    // The course in space: its path, how stereo outputs render it, its nearest distance and height.
    flyvane::ChoiceSwitches pathSwitches;
    flyvane::ChoiceSwitches spaceSwitches;
    flyvane::LabelledSlider distance;
    flyvane::LabelledSlider height;

    // The output the plug-in plays into, and the pass seen from above where the sound moves round
    // the listener.
    juce::Label outputFormatLabel;
    flyvane::OutputFormat shownFormat;
    bool formatShown = false;
    int ticksSinceFormatCheck = 0;
    flyvane::CourseView courseView;

    // The presets and the zoom, at the top.
    flyvane::PresetBar presetBar;

    // The artwork, the course and the ring behind the controls.
    flyvane::MotionDisplay motionDisplay;

    // Tooltips show inside the window, over everything else.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyvaneAudioProcessorEditor)
};

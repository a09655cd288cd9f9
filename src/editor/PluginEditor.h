#pragma once

#include "BigLabelLookAndFeel.h"
#include "ChoiceSwitches.h"
#include "CourseView.h"
#include "CueMark.h"
#include "FlyButton.h"
#include "HorizontalSliderLookAndFeel.h"
#include "LargeRotarySliderLookAndFeel.h"
#include "MotionDisplay.h"
#include "PluginProcessor.h"
#include "PresetBar.h"
#include "SmallLabelLookAndFeel.h"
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
    // The look-and-feels live in files of their own and keep their names here.
    using LargeRotarySliderLookAndFeel = flyvane::LargeRotarySliderLookAndFeel;
    using SmallRotarySliderLookAndFeel = flyvane::SmallRotarySliderLookAndFeel;
    using HorizontalSliderLookAndFeel = flyvane::HorizontalSliderLookAndFeel;
    using SyncButtonLookAndFeel = flyvane::SyncButtonLookAndFeel;
    using BigLabelLookAndFeel = flyvane::BigLabelLookAndFeel;
    using SmallLabelLookAndFeel = flyvane::SmallLabelLookAndFeel;

    FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~FlyvaneAudioProcessorEditor() override;

    // The window for a processor, as its createEditor hands it to the host: the factory the
    // plug-in's entry gives every processor it makes.
    static juce::AudioProcessorEditor* create(FlyvaneAudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    static juce::String formatMsToString(float ms);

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

    void initializeControls();

    // Shared behaviour of the value labels; each control's callbacks name their label, parameter
    // and format and call these.
    float currentValue(const juce::String& id) const;
    void writeValue(const juce::String& id, float plainValue);
    void commitTypedValue(const juce::String& text, const juce::String& id, ValueFormat format);
    void showValue(juce::Label& label, const juce::String& id, ValueFormat format);
    void showValueWhileHeld(const juce::Slider& slider, juce::Label& label, const juce::String& id, ValueFormat format);
    static void showName(juce::Label& label, const juce::String& name);
    void openValueField(juce::Label& label, const juce::String& id, ValueFormat format);
    void commitNumber(juce::Label& label, const juce::String& name, const juce::String& id, ValueFormat format);
    void commitAngle();
    void commitFreeSpeed();
    void commitSyncedSpeed();
    void showSelectedSpeedKnob();
    void showOutputFormat(const flyvane::OutputFormat& format);
    void showSelectedView();

    juce::AudioProcessorValueTreeState& valueTreeState;
    FlyvaneAudioProcessor& audioProcessor;
    std::unique_ptr<RepaintTimer> repaintTimer;

    // Holds every control at its place in the 800 x 500 layout, and scales them with the zoom.
    juce::Component content;
    int zoom = 100;

    juce::Slider inputSlider;
    juce::Slider mixSlider;
    juce::Slider outputSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    juce::Label inputLabel;
    juce::Label mixLabel;
    juce::Label outputLabel;

    juce::Slider angleSlider;
    juce::Slider speedBpmSlider;
    juce::Slider speedFreeSlider;
    juce::Slider volSlider;
    juce::Slider pitchSlider;
    juce::Slider verbSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> angleAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> speedBpmAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> speedFreeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pitchAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> verbAttachment;
    juce::Label angleLabel;
    juce::Label speedBpmLabel;
    juce::Label speedFreeLabel;
    juce::Label volLabel;
    juce::Label pitchLabel;
    juce::Label verbLabel;

    juce::ToggleButton syncButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;

    // When passes start, and the button that starts one.
    flyvane::StartSelector startSelector;
    flyvane::FlyButton flyButton;

    // What cues a pass in Cue besides Fly, how loud an onset must be, and the mark that flashes
    // at each cue.
    flyvane::ChoiceSwitches triggerSwitches;
    juce::Slider thresholdSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    juce::Label thresholdLabel;
    flyvane::CueMark cueMark;

    // The course in space: its path, how stereo outputs render it, its nearest distance and height.
    flyvane::ChoiceSwitches pathSwitches;
    flyvane::ChoiceSwitches spaceSwitches;
    juce::Slider distanceSlider;
    juce::Slider heightSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> distanceAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> heightAttachment;
    juce::Label distanceLabel;
    juce::Label heightLabel;

    // The output the plug-in plays into, and the pass seen from above where the sound moves round
    // the listener.
    juce::Label outputFormatLabel;
    flyvane::OutputFormat shownFormat;
    bool formatShown = false;
    int ticksSinceFormatCheck = 0;
    flyvane::CourseView courseView;

    // The presets and the zoom, at the top.
    flyvane::PresetBar presetBar;

    juce::StringArray noteValueNames;
    const flyvane::ValueText valueText;

    // The artwork, the course and the ring behind the controls.
    flyvane::MotionDisplay motionDisplay;

    LargeRotarySliderLookAndFeel largeRotarySliderLookAndFeel;
    SmallRotarySliderLookAndFeel smallRotarySliderLookAndFeel;
    HorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    SyncButtonLookAndFeel syncButtonLookAndFeel;
    BigLabelLookAndFeel bigLabelLookAndFeel;
    SmallLabelLookAndFeel smallLabelLookAndFeel;
    flyvane::TooltipLookAndFeel tooltipLookAndFeel;

    // Tooltips show inside the window, over everything else.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyvaneAudioProcessorEditor)
};

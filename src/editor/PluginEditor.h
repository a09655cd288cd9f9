#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class RepaintTimer;

// The plug-in window: its controls bound to the parameters, their value labels, and the layout.
// Every control carries a component ID, its parameter's ID followed by "Slider", "Label" or
// "Button" ("volSlider", "volLabel", "speedSyncButton").
class FlyvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~FlyvaneAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    static juce::String formatMsToString(float ms);

    // Repaints only the parts of the motion display that moved since the last call and returns the
    // area it marked (empty when nothing moved). The repaint timer calls this on every tick.
    juce::Rectangle<int> repaintMotionDisplay();

    // The course the sound travels for an angle in degrees, and the ring's diameter at a pass
    // progress in [0, 1].
    static juce::Line<float> courseForAngle(float angleDegrees);
    static float ringDiameterAt(float progress);

    class LargeRotarySliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeRotarySliderLookAndFeel();
        void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
    };

    class SmallRotarySliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallRotarySliderLookAndFeel();
        void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
    };

    class HorizontalSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        HorizontalSliderLookAndFeel();
        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider) override;
        int getSliderThumbRadius(juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;
    };

    class SyncButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SyncButtonLookAndFeel();
        void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
        void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                         bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class BigLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        BigLabelLookAndFeel();
        void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
        void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    };

    class SmallLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallLabelLookAndFeel();
        void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
        void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    };

private:
    // What the motion display shows: the course and the ring on it.
    struct MotionFrame
    {
        juce::Line<float> course;
        juce::Point<float> ringCentre;
        float ringDiameter = 0.0f;
    };

    void initializeControls();

    // How a value label shows its parameter's value.
    enum class ValueFormat
    {
        angle,
        percent,
        mix,
        decibel,
        time,
        note
    };

    // Shared behaviour of the value labels; each control's callbacks name their label, parameter
    // and format and call these.
    float currentValue(const juce::String& id) const;
    juce::String valueText(const juce::String& id, ValueFormat format) const;
    juce::String fieldText(const juce::String& id, ValueFormat format) const;
    bool showsCurrentValue(const juce::String& text, const juce::String& id, ValueFormat format) const;
    void writeValue(const juce::String& id, float plainValue);
    void showValue(juce::Label& label, const juce::String& id, ValueFormat format);
    void showValueWhileHeld(const juce::Slider& slider, juce::Label& label, const juce::String& id, ValueFormat format);
    static void showName(juce::Label& label, const juce::String& name);
    void openValueField(juce::Label& label, const juce::String& id, ValueFormat format);
    void commitNumber(juce::Label& label, const juce::String& name, const juce::String& id, ValueFormat format);
    void commitAngle();
    void commitFreeSpeed();
    void commitSyncedSpeed();
    void showSelectedSpeedKnob();
    static float typedMilliseconds(const juce::String& text);

    MotionFrame currentMotion() const;
    void drawBackground(juce::Graphics& g);
    static void drawMotion(juce::Graphics& g, const MotionFrame& frame);

    juce::AudioProcessorValueTreeState& valueTreeState;
    FlyvaneAudioProcessor& audioProcessor;
    std::unique_ptr<RepaintTimer> repaintTimer;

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

    juce::StringArray noteValueNames;

    // The picture scaled once to the physical pixels it was last painted at, and the motion frame
    // last put on screen, so that each tick repaints only what moved.
    juce::Image scaledBackground;
    juce::Rectangle<int> scaledBackgroundSize;
    MotionFrame shownMotion;

    LargeRotarySliderLookAndFeel largeRotarySliderLookAndFeel;
    SmallRotarySliderLookAndFeel smallRotarySliderLookAndFeel;
    HorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    SyncButtonLookAndFeel syncButtonLookAndFeel;
    BigLabelLookAndFeel bigLabelLookAndFeel;
    SmallLabelLookAndFeel smallLabelLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyvaneAudioProcessorEditor)
};

// Keeps the motion display moving with the engine.
class RepaintTimer : public juce::Timer
{
public:
    explicit RepaintTimer(FlyvaneAudioProcessorEditor& editorToRepaint);
    ~RepaintTimer() override;
    void timerCallback() override;

private:
    FlyvaneAudioProcessorEditor& editor;
};

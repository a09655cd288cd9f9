#pragma once

#include "ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace flyvane
{
// A knob or a linear slider with the label under it, bound to one parameter. The label names the
// control, shows the value while the slider is dragged, and opens a field on the value when clicked.
// The slider's component ID is the parameter's followed by "Slider", the label's by "Label".
class LabelledSlider
{
public:
    // How a kind of control looks: its slider's style and look-and-feel, its label's font and
    // look-and-feel. Linear sliders colour their thumb and track themselves; knobs take theirs from
    // their look-and-feel.
    struct Look
    {
        juce::Slider::SliderStyle style;
        juce::LookAndFeel& slider;
        juce::LookAndFeel& label;
        juce::Font font;
        std::optional<juce::Colour> thumbAndTrack;
    };

    enum class Typing
    {
        // The label shows the value only while the user drags; a typed value is committed as it is
        // entered, and the label names the control again.
        returnsToName,
        // The window says what moving the slider and closing the field do (the large knobs).
        setByTheWindow
    };

    LabelledSlider(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& name,
                   ValueText::Format format, const ValueText& valueText, const Look& look, Typing typing);

    // Adds the slider, then the label, which the parent paints in that order.
    void addTo(juce::Component& parent);

    void setBounds(juce::Rectangle<int> sliderArea, juce::Rectangle<int> labelArea);
    void setVisible(bool shouldBeVisible);
    void setAlpha(float alpha);

    // What the label does, step by step.
    void showValue();
    void showValueWhileHeld();
    void showName();
    bool showsName() const;
    void openValueField();
    void commitTypedValue();

    // What the label shows in place of the value while the value has nothing to act on.
    std::function<std::optional<juce::String>()> textInsteadOfValue;

    juce::Slider slider;
    juce::Label label;

private:
    float currentValue() const;

    juce::RangedAudioParameter& parameter;
    const juce::String name;
    const ValueText::Format format;
    const ValueText& valueText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE(LabelledSlider)
};
} // namespace flyvane

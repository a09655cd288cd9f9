#include "LabelledSlider.h"

namespace flyvane
{
LabelledSlider::LabelledSlider(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                               const juce::String& nameToShow, ValueText::Format formatToShow, const ValueText& texts,
                               const Look& look, Typing typing)
    : parameter(*state.getParameter(parameterID)), name(nameToShow), format(formatToShow), valueText(texts)
{
    slider.setSliderStyle(look.style);
    slider.setComponentID(parameterID + "Slider");
    slider.setLookAndFeel(&look.slider);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 40, 80);

    if (look.thumbAndTrack)
    {
        slider.setColour(juce::Slider::thumbColourId, *look.thumbAndTrack);
        slider.setColour(juce::Slider::trackColourId, *look.thumbAndTrack);
    }

    slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    // The attachment exists before the callbacks, so its first push of the parameter's value runs
    // none of them.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, parameterID, slider);
    slider.onDragStart = [this] { showValue(); };
    slider.onDragEnd = [this] { showName(); };

    label.setComponentID(parameterID + "Label");
    label.setText(name, juce::dontSendNotification);
    label.setFont(look.font);
    label.setJustificationType(juce::Justification::centred);
    label.setEditable(true, false, false);
    label.setLookAndFeel(&look.label);
    label.onEditorShow = [this] { openValueField(); };

    if (typing == Typing::returnsToName)
    {
        slider.onValueChange = [this] { showValueWhileHeld(); };
        label.onTextChange = [this]
        {
            if (showsName())
                return;

            commitTypedValue();
            showName();
        };
    }
}

void LabelledSlider::addTo(juce::Component& parent)
{
    parent.addAndMakeVisible(slider);
    parent.addAndMakeVisible(label);
}

void LabelledSlider::setBounds(juce::Rectangle<int> sliderArea, juce::Rectangle<int> labelArea)
{
    slider.setBounds(sliderArea);
    label.setBounds(labelArea);
}

void LabelledSlider::setVisible(bool shouldBeVisible)
{
    slider.setVisible(shouldBeVisible);
    label.setVisible(shouldBeVisible);
}

void LabelledSlider::setAlpha(float alpha)
{
    slider.setAlpha(alpha);
    label.setAlpha(alpha);
}

void LabelledSlider::showValue()
{
    if (textInsteadOfValue)
    {
        if (const auto text = textInsteadOfValue())
        {
            label.setText(*text, juce::dontSendNotification);
            return;
        }
    }

    label.setText(valueText.display(format, currentValue()), juce::dontSendNotification);
}

void LabelledSlider::showValueWhileHeld()
{
    // Automation moves the sliders too; the label only speaks for the user's own drag.
    if (slider.isMouseButtonDown())
        showValue();
}

void LabelledSlider::showName()
{
    label.setText(name, juce::dontSendNotification);
}

bool LabelledSlider::showsName() const
{
    return label.getText() == name;
}

void LabelledSlider::openValueField()
{
    if (auto* field = label.getCurrentTextEditor())
    {
        // Without a change message: its delayed echo would put this text back over keys typed
        // before the message loop turns over.
        const auto text = valueText.field(format, currentValue());
        field->setText(text, false);
        field->setHighlightedRegion({ 0, text.length() });
    }
}

void LabelledSlider::commitTypedValue()
{
    // A field committed as it opened keeps the value, even where its text has fewer digits than the
    // parameter ("1.23 s" for 1234 ms).
    const auto text = label.getText();

    if (valueText.shows(format, text, currentValue()))
        return;

    // The parameter clamps the value into its range and snaps it to its grid.
    if (const auto typed = valueText.parse(format, text))
        parameter.setValueNotifyingHost(parameter.convertTo0to1(*typed));
}

float LabelledSlider::currentValue() const
{
    // Read from the parameter itself: when a parameter changes on the message thread, the
    // attachments run before the tree's raw value is brought up to date, and the label would show
    // the value before the change.
    return parameter.convertFrom0to1(parameter.getValue());
}
} // namespace flyvane

#include "PluginEditor.h"

#include "BinaryData.h"

#include <cmath>
#include <functional>

namespace
{
const juce::Colour grey = juce::Colour::fromString("FF8a8a8a");
const juce::Colour cyan = juce::Colour::fromString("FF00D1FF");

constexpr int editorWidth = 800;
constexpr int editorHeight = 500;
constexpr int repaintIntervalMs = 8;
constexpr float largestRingDiameter = 35.0f;
constexpr float courseThickness = 1.0f;
constexpr float ringThickness = 3.0f;

juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::Font font(juce::FontOptions(typeface));
#else
    juce::Font font(typeface);
#endif
    font.setHeight(height);
    return font;
}

juce::Typeface::Ptr typefaceFrom(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}

// Tests and tools find a control by its parameter and its kind ("volLabel"), not by its place
// among the children.
juce::String controlID(const juce::String& parameterID, const char* kind)
{
    return parameterID + kind;
}

bool isNearZero(double value)
{
    return value > -0.005 && value < 0.005;
}

// Antialiased edges reach a pixel beyond the nominal outline; the margin keeps them inside the
// repainted area.
juce::Rectangle<int> courseArea(const juce::Line<float>& course)
{
    return juce::Rectangle<float>(course.getStart(), course.getEnd())
        .expanded(courseThickness * 0.5f + 2.0f)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> ringArea(juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float>(diameter, diameter)
        .withCentre(centre)
        .expanded(ringThickness * 0.5f + 2.0f)
        .getSmallestIntegerContainer();
}

void fillLabelEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    textEditor.setJustification(juce::Justification::centred);
    g.setColour(textEditor.findColour(juce::TextEditor::backgroundColourId));

    if (dynamic_cast<juce::AlertWindow*>(textEditor.getParentComponent()) != nullptr)
        g.fillRect(0, 0, width, height);
    else
        g.fillAll();
}

void setLabelColours(juce::LookAndFeel& controlLookAndFeel)
{
    controlLookAndFeel.setColour(juce::Label::textColourId, juce::Colours::white);
    controlLookAndFeel.setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    controlLookAndFeel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    controlLookAndFeel.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
}

void setRotaryColours(juce::LookAndFeel& controlLookAndFeel)
{
    controlLookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    controlLookAndFeel.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    controlLookAndFeel.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}
} // namespace

//==============================================================================
FlyvaneAudioProcessorEditor::FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& p,
                                                         juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor(p), valueTreeState(state), audioProcessor(p), noteValueNames(flyvane::noteValueTexts())
{
    initializeControls();
    setSize(editorWidth, editorHeight);

    shownMotion = currentMotion();
    repaintTimer = std::make_unique<RepaintTimer>(*this);
    repaintTimer->startTimer(repaintIntervalMs);
}

FlyvaneAudioProcessorEditor::~FlyvaneAudioProcessorEditor()
{
    // The look-and-feels are declared last and so die first: no control may still point at one.
    inputSlider.setLookAndFeel(nullptr);
    inputLabel.setLookAndFeel(nullptr);
    mixSlider.setLookAndFeel(nullptr);
    mixLabel.setLookAndFeel(nullptr);
    outputSlider.setLookAndFeel(nullptr);
    outputLabel.setLookAndFeel(nullptr);
    angleSlider.setLookAndFeel(nullptr);
    angleLabel.setLookAndFeel(nullptr);
    speedBpmSlider.setLookAndFeel(nullptr);
    speedBpmLabel.setLookAndFeel(nullptr);
    speedFreeSlider.setLookAndFeel(nullptr);
    speedFreeLabel.setLookAndFeel(nullptr);
    syncButton.setLookAndFeel(nullptr);
    volSlider.setLookAndFeel(nullptr);
    volLabel.setLookAndFeel(nullptr);
    pitchSlider.setLookAndFeel(nullptr);
    pitchLabel.setLookAndFeel(nullptr);
    verbSlider.setLookAndFeel(nullptr);
    verbLabel.setLookAndFeel(nullptr);
}

void FlyvaneAudioProcessorEditor::initializeControls()
{
    // Parsed once per process and shared by every editor; the regular face is loaded twice so the
    // two label sizes keep separate glyph caches.
    static const juce::Typeface::Ptr regularTypeface =
        typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const juce::Typeface::Ptr regularBigTypeface =
        typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const juce::Typeface::Ptr boldTypeface =
        typefaceFrom(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize);

    const auto regularFont = makeFont(regularTypeface, 13.0f);
    const auto regularBigFont = makeFont(regularBigTypeface, 17.0f);
    const auto boldFont = makeFont(boldTypeface, 18.0f);

    const auto setUpSlider = [this](juce::Slider& slider, const juce::String& id, juce::LookAndFeel& controlLookAndFeel)
    {
        slider.setComponentID(controlID(id, "Slider"));
        slider.setLookAndFeel(&controlLookAndFeel);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 40, 80);
        slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible(slider);
    };

    const auto setUpRotary = [&](juce::Slider& slider, const juce::String& id, juce::LookAndFeel& controlLookAndFeel)
    {
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        setUpSlider(slider, id, controlLookAndFeel);
    };

    // The linear sliders keep the style they are built with; their thumb colour is their own.
    const auto setUpLinear = [&](juce::Slider& slider, const juce::String& id)
    {
        slider.setComponentID(controlID(id, "Slider"));
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 40, 80);
        slider.setLookAndFeel(&horizontalSliderLookAndFeel);
        slider.setColour(juce::Slider::thumbColourId, juce::Colours::white);
        slider.setColour(juce::Slider::trackColourId, juce::Colours::white);
        slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible(slider);
    };

    const auto setUpLabel = [this](juce::Label& label, const juce::String& id, const juce::String& name,
                                   const juce::Font& font, juce::LookAndFeel& controlLookAndFeel)
    {
        label.setComponentID(controlID(id, "Label"));
        label.setText(name, juce::dontSendNotification);
        label.setFont(font);
        label.setJustificationType(juce::Justification::centred);
        label.setEditable(true, false, false);
        label.setLookAndFeel(&controlLookAndFeel);
        addAndMakeVisible(label);
    };

    const auto attach = [this](const juce::String& id, juce::Slider& slider)
    { return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(valueTreeState, id, slider); };

    // Each attachment exists before its control's callbacks, so its first push of the parameter
    // value runs none of them.
    setUpRotary(angleSlider, angleID, largeRotarySliderLookAndFeel);
    angleAttachment = attach(angleID, angleSlider);
    angleSlider.onDragStart = [this] { showValue(angleLabel, angleID, ValueFormat::angle); };
    angleSlider.onValueChange = [this]
    {
        // Once a typed angle shows, the label keeps up with the parameter, so it never shows a
        // value the angle no longer holds.
        if (angleLabel.getText() != "ANGLE")
            showValue(angleLabel, angleID, ValueFormat::angle);
        else
            showValueWhileHeld(angleSlider, angleLabel, angleID, ValueFormat::angle);
    };
    angleSlider.onDragEnd = [this] { showName(angleLabel, "ANGLE"); };
    setUpLabel(angleLabel, angleID, "ANGLE", boldFont, bigLabelLookAndFeel);
    angleLabel.onEditorShow = [this] { openValueField(angleLabel, angleID, ValueFormat::angle); };
    angleLabel.onEditorHide = [this] { commitAngle(); };

    setUpRotary(speedBpmSlider, speedBpmID, largeRotarySliderLookAndFeel);
    speedBpmAttachment = attach(speedBpmID, speedBpmSlider);
    speedBpmSlider.onDragStart = [this] { showValue(speedBpmLabel, speedBpmID, ValueFormat::note); };
    speedBpmSlider.onValueChange = [this] { showValue(speedBpmLabel, speedBpmID, ValueFormat::note); };
    speedBpmSlider.onDragEnd = [this] { showName(speedBpmLabel, "SPEED"); };
    setUpLabel(speedBpmLabel, speedBpmID, "SPEED", boldFont, bigLabelLookAndFeel);
    speedBpmLabel.onEditorShow = [this] { openValueField(speedBpmLabel, speedBpmID, ValueFormat::note); };
    speedBpmLabel.onEditorHide = [this] { commitSyncedSpeed(); };

    setUpRotary(speedFreeSlider, speedFreeID, largeRotarySliderLookAndFeel);
    speedFreeAttachment = attach(speedFreeID, speedFreeSlider);
    speedFreeSlider.onDragStart = [this] { showValue(speedFreeLabel, speedFreeID, ValueFormat::time); };
    speedFreeSlider.onValueChange = [this] { showValue(speedFreeLabel, speedFreeID, ValueFormat::time); };
    speedFreeSlider.onDragEnd = [this] { showName(speedFreeLabel, "SPEED"); };
    setUpLabel(speedFreeLabel, speedFreeID, "SPEED", boldFont, bigLabelLookAndFeel);
    speedFreeLabel.onEditorShow = [this] { openValueField(speedFreeLabel, speedFreeID, ValueFormat::time); };
    speedFreeLabel.onEditorHide = [this] { commitFreeSpeed(); };

    syncButton.setComponentID(controlID(speedSyncID, "Button"));
    syncButton.setLookAndFeel(&syncButtonLookAndFeel);
    syncButton.setButtonText("Sync");
    syncButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    syncButton.setToggleable(true);
    addAndMakeVisible(syncButton);
    syncAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(valueTreeState, speedSyncID, syncButton);

    // A raw value of exactly 0.5 counts as off.
    const bool sync = valueTreeState.getRawParameterValue(speedSyncID)->load() > 0.5f;
    speedBpmSlider.setVisible(sync);
    speedFreeSlider.setVisible(!sync);
    speedBpmLabel.setVisible(sync);
    speedFreeLabel.setVisible(!sync);
    syncButton.onStateChange = [this] { showSelectedSpeedKnob(); };

    setUpRotary(volSlider, volID, smallRotarySliderLookAndFeel);
    volAttachment = attach(volID, volSlider);
    volSlider.onDragStart = [this] { showValue(volLabel, volID, ValueFormat::percent); };
    volSlider.onValueChange = [this] { showValueWhileHeld(volSlider, volLabel, volID, ValueFormat::percent); };
    volSlider.onDragEnd = [this] { showName(volLabel, "VOL"); };
    setUpLabel(volLabel, volID, "VOL", regularFont, smallLabelLookAndFeel);
    volLabel.onEditorShow = [this] { openValueField(volLabel, volID, ValueFormat::percent); };
    volLabel.onTextChange = [this] { commitNumber(volLabel, "VOL", volID, ValueFormat::percent); };

    setUpRotary(pitchSlider, pitchID, smallRotarySliderLookAndFeel);
    pitchAttachment = attach(pitchID, pitchSlider);
    pitchSlider.onDragStart = [this] { showValue(pitchLabel, pitchID, ValueFormat::percent); };
    pitchSlider.onValueChange = [this] { showValueWhileHeld(pitchSlider, pitchLabel, pitchID, ValueFormat::percent); };
    pitchSlider.onDragEnd = [this] { showName(pitchLabel, "PITCH"); };
    setUpLabel(pitchLabel, pitchID, "PITCH", regularFont, smallLabelLookAndFeel);
    pitchLabel.onEditorShow = [this] { openValueField(pitchLabel, pitchID, ValueFormat::percent); };
    pitchLabel.onTextChange = [this] { commitNumber(pitchLabel, "PITCH", pitchID, ValueFormat::percent); };

    setUpRotary(verbSlider, verbID, smallRotarySliderLookAndFeel);
    verbAttachment = attach(verbID, verbSlider);
    verbSlider.onDragStart = [this] { showValue(verbLabel, verbID, ValueFormat::percent); };
    verbSlider.onValueChange = [this] { showValueWhileHeld(verbSlider, verbLabel, verbID, ValueFormat::percent); };
    verbSlider.onDragEnd = [this] { showName(verbLabel, "VERB"); };
    setUpLabel(verbLabel, verbID, "VERB", regularFont, smallLabelLookAndFeel);
    verbLabel.onEditorShow = [this] { openValueField(verbLabel, verbID, ValueFormat::percent); };
    verbLabel.onTextChange = [this] { commitNumber(verbLabel, "VERB", verbID, ValueFormat::percent); };

    setUpLinear(inputSlider, inputID);
    inputAttachment = attach(inputID, inputSlider);
    inputSlider.onDragStart = [this] { showValue(inputLabel, inputID, ValueFormat::decibel); };
    inputSlider.onValueChange = [this] { showValueWhileHeld(inputSlider, inputLabel, inputID, ValueFormat::decibel); };
    inputSlider.onDragEnd = [this] { showName(inputLabel, "IN"); };
    setUpLabel(inputLabel, inputID, "IN", regularBigFont, bigLabelLookAndFeel);
    inputLabel.onEditorShow = [this] { openValueField(inputLabel, inputID, ValueFormat::decibel); };
    inputLabel.onTextChange = [this] { commitNumber(inputLabel, "IN", inputID, ValueFormat::decibel); };

    setUpLinear(mixSlider, mixID);
    mixAttachment = attach(mixID, mixSlider);
    mixSlider.onDragStart = [this] { showValue(mixLabel, mixID, ValueFormat::mix); };
    mixSlider.onValueChange = [this] { showValueWhileHeld(mixSlider, mixLabel, mixID, ValueFormat::mix); };
    mixSlider.onDragEnd = [this] { showName(mixLabel, "MIX"); };
    setUpLabel(mixLabel, mixID, "MIX", regularBigFont, bigLabelLookAndFeel);
    mixLabel.onEditorShow = [this] { openValueField(mixLabel, mixID, ValueFormat::mix); };
    mixLabel.onTextChange = [this] { commitNumber(mixLabel, "MIX", mixID, ValueFormat::mix); };

    setUpLinear(outputSlider, outputID);
    outputAttachment = attach(outputID, outputSlider);
    outputSlider.onDragStart = [this] { showValue(outputLabel, outputID, ValueFormat::decibel); };
    outputSlider.onValueChange = [this]
    { showValueWhileHeld(outputSlider, outputLabel, outputID, ValueFormat::decibel); };
    outputSlider.onDragEnd = [this] { showName(outputLabel, "OUT"); };
    setUpLabel(outputLabel, outputID, "OUT", regularBigFont, bigLabelLookAndFeel);
    outputLabel.onEditorShow = [this] { openValueField(outputLabel, outputID, ValueFormat::decibel); };
    outputLabel.onTextChange = [this] { commitNumber(outputLabel, "OUT", outputID, ValueFormat::decibel); };
}

void FlyvaneAudioProcessorEditor::resized()
{
    angleSlider.setBounds(55, 168, 100, 100);
    angleLabel.setBounds(56, 275, 100, 20);
    speedBpmSlider.setBounds(644, 168, 100, 100);
    speedBpmLabel.setBounds(645, 275, 100, 20);
    speedFreeSlider.setBounds(644, 168, 100, 100);
    speedFreeLabel.setBounds(645, 275, 100, 20);
    syncButton.setBounds(673, 302, 50, 20);
    volSlider.setBounds(306, 366, 37, 37);
    volLabel.setBounds(291, 404, 70, 20);
    pitchSlider.setBounds(381, 366, 37, 37);
    pitchLabel.setBounds(366, 404, 70, 20);
    verbSlider.setBounds(456, 366, 37, 37);
    verbLabel.setBounds(441, 404, 70, 20);
    inputSlider.setBounds(16, 455, 178, 15);
    inputLabel.setBounds(56, 473, 100, 20);
    mixSlider.setBounds(311, 455, 178, 15);
    mixLabel.setBounds(350, 473, 100, 20);
    outputSlider.setBounds(605, 455, 178, 15);
    outputLabel.setBounds(645, 473, 100, 20);
}

juce::String FlyvaneAudioProcessorEditor::formatMsToString(float ms)
{
    if (isNearZero(static_cast<double>(ms)))
        return "0 ms";

    if (ms >= 1000.0f)
        return juce::String(ms / 1000.0f, 2) + " s";

    return juce::String(ms, 2) + " ms";
}

//==============================================================================
// Value labels

float FlyvaneAudioProcessorEditor::currentValue(const juce::String& id) const
{
    // Read from the parameter itself: when a parameter changes on the message thread, the
    // attachments run before the tree's raw value is brought up to date, and a label or the
    // switch would show the value before the change.
    const auto* parameter = valueTreeState.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

juce::String FlyvaneAudioProcessorEditor::valueText(const juce::String& id, ValueFormat format) const
{
    const auto v = currentValue(id);
    const bool nearZero = isNearZero(static_cast<double>(v));

    switch (format)
    {
    case ValueFormat::angle:
        return (nearZero ? juce::String("0") : juce::String(v)) + " deg";
    case ValueFormat::percent:
        // Keeps "-0.00" out of the text.
        return (nearZero ? juce::String("0") : juce::String(v, 2)) + " %";
    case ValueFormat::mix:
        return juce::String(v, 2) + " %";
    case ValueFormat::decibel:
        return nearZero ? juce::String("0 dB") : juce::String(v, 2) + " dB";
    case ValueFormat::time:
        return formatMsToString(v);
    case ValueFormat::note:
        return noteValueNames[static_cast<int>(v)];
    }
    return {};
}

juce::String FlyvaneAudioProcessorEditor::fieldText(const juce::String& id, ValueFormat format) const
{
    // The angle is typed as a bare number; the other fields open with the text the label shows.
    return format == ValueFormat::angle ? juce::String(currentValue(id)) : valueText(id, format);
}

bool FlyvaneAudioProcessorEditor::showsCurrentValue(const juce::String& text, const juce::String& id,
                                                    ValueFormat format) const
{
    // A field committed as it opened must keep the value, even where the text has fewer digits
    // than the parameter ("1.23 s" for 1234 ms).
    return text == fieldText(id, format) || text == valueText(id, format);
}

void FlyvaneAudioProcessorEditor::writeValue(const juce::String& id, float plainValue)
{
    // The parameter clamps and snaps any number; only a NaN would get through, and it counts as 0
    // like any other text that is not a number.
    auto* parameter = valueTreeState.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(std::isnan(plainValue) ? 0.0f : plainValue));
}

void FlyvaneAudioProcessorEditor::showValue(juce::Label& label, const juce::String& id, ValueFormat format)
{
    label.setText(valueText(id, format), juce::dontSendNotification);
}

void FlyvaneAudioProcessorEditor::showValueWhileHeld(const juce::Slider& slider, juce::Label& label,
                                                     const juce::String& id, ValueFormat format)
{
    // Automation moves these sliders too; their labels only speak for the user's own drag.
    if (slider.isMouseButtonDown())
        showValue(label, id, format);
}

void FlyvaneAudioProcessorEditor::showName(juce::Label& label, const juce::String& name)
{
    label.setText(name, juce::dontSendNotification);
}

void FlyvaneAudioProcessorEditor::openValueField(juce::Label& label, const juce::String& id, ValueFormat format)
{
    if (auto* field = label.getCurrentTextEditor())
    {
        // Without a change message: its delayed echo would put this text back over keys typed
        // before the message loop turns over.
        const auto text = fieldText(id, format);
        field->setText(text, false);
        field->setHighlightedRegion({ 0, text.length() });
    }
}

void FlyvaneAudioProcessorEditor::commitNumber(juce::Label& label, const juce::String& name, const juce::String& id,
                                               ValueFormat format)
{
    const auto text = label.getText();
    if (text == name)
        return;

    if (!showsCurrentValue(text, id, format))
        writeValue(id, text.getFloatValue());

    showName(label, name);
}

void FlyvaneAudioProcessorEditor::commitAngle()
{
    const auto text = angleLabel.getText();
    if (text == "ANGLE")
        return;

    if (!showsCurrentValue(text, angleID, ValueFormat::angle))
        writeValue(angleID, text.getFloatValue());

    // The value the angle took, after clamping and snapping, not the typed number.
    showValue(angleLabel, angleID, ValueFormat::angle);
}

void FlyvaneAudioProcessorEditor::commitFreeSpeed()
{
    const auto text = speedFreeLabel.getText();
    if (text == "SPEED")
        return;

    if (!showsCurrentValue(text, speedFreeID, ValueFormat::time))
        writeValue(speedFreeID, typedMilliseconds(text));

    showValue(speedFreeLabel, speedFreeID, ValueFormat::time);
}

void FlyvaneAudioProcessorEditor::commitSyncedSpeed()
{
    const auto text = speedBpmLabel.getText();
    const auto index = noteValueNames.indexOf(text);

    if (index >= 0 && !showsCurrentValue(text, speedBpmID, ValueFormat::note))
        writeValue(speedBpmID, static_cast<float>(index));

    // Text that names no note value leaves the parameter alone and shows the current note.
    showValue(speedBpmLabel, speedBpmID, ValueFormat::note);
}

void FlyvaneAudioProcessorEditor::showSelectedSpeedKnob()
{
    // Reads the parameter, not the switch: by the time the switch reports a change, a click or
    // automation has already set it.
    const bool sync = currentValue(speedSyncID) > 0.5f;
    speedBpmSlider.setVisible(sync);
    speedFreeSlider.setVisible(!sync);
    speedBpmLabel.setVisible(sync);
    speedFreeLabel.setVisible(!sync);
}

float FlyvaneAudioProcessorEditor::typedMilliseconds(const juce::String& text)
{
    // The field shows one second and more in seconds ("1.50 s"), so a number followed by "s" is
    // read as seconds; "ms" or no unit at all means milliseconds.
    const auto trimmed = text.trim();
    const auto number = trimmed.getFloatValue();

    if (trimmed.endsWithIgnoreCase("s") && !trimmed.endsWithIgnoreCase("ms"))
    {
        const auto beforeUnit = trimmed.dropLastCharacters(1).trimEnd();
        if (beforeUnit.isNotEmpty() && juce::CharacterFunctions::isDigit(beforeUnit.getLastCharacter()))
            return number * 1000.0f;
    }

    return number;
}

//==============================================================================
// Background and motion display

void FlyvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    drawBackground(g);

    // A paint of the whole window may show the latest engine state; a partial one must draw the
    // frame the repaint areas were worked out for, or a ring could be left half-drawn.
    if (g.getClipBounds().contains(getLocalBounds()))
        shownMotion = currentMotion();

    drawMotion(g, shownMotion);
}

void FlyvaneAudioProcessorEditor::drawBackground(juce::Graphics& g)
{
    // Scaling the 3200 x 2000 picture costs milliseconds per frame in the software renderer, so it
    // is scaled once for the physical pixel size it is shown at, and blitted afterwards.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Rectangle<int> physicalSize(juce::roundToInt(static_cast<float>(getWidth()) * scale),
                                            juce::roundToInt(static_cast<float>(getHeight()) * scale));

    if (physicalSize.isEmpty())
        return;

    if (physicalSize != scaledBackgroundSize)
    {
        scaledBackgroundSize = physicalSize;
        scaledBackground = {};

        const auto picture =
            juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);

        if (picture.isValid())
        {
            scaledBackground = juce::Image(juce::Image::RGB, physicalSize.getWidth(), physicalSize.getHeight(), false);
            juce::Graphics scaledGraphics(scaledBackground);
            scaledGraphics.drawImage(picture, physicalSize.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
    }

    if (scaledBackground.isValid())
        g.drawImageTransformed(
            scaledBackground,
            juce::AffineTransform::scale(static_cast<float>(getWidth()) / physicalSize.toFloat().getWidth(),
                                         static_cast<float>(getHeight()) / physicalSize.toFloat().getHeight()));
}

juce::Line<float> FlyvaneAudioProcessorEditor::courseForAngle(float r)
{
    // The start point runs round a diamond as the angle turns; a value on a corner belongs to the
    // following side.
    juce::Point<float> start;

    if (r < 180.0f)
    {
        const auto u = r / 180.0f;

        if (r < 90.0f)
            start = { 191.75f + 415.75f * u, 223.75f - 98.5f * (r / 90.0f) };
        else
            start = { 191.75f + 415.75f * u, 125.25f + 98.5f * ((r - 90.0f) / 90.0f) };
    }
    else
    {
        const auto u = (r - 180.0f) / 180.0f;

        if (r < 270.0f)
            start = { 607.5f - 415.75f * u, 223.75f + 98.5f * ((r - 180.0f) / 90.0f) };
        else
            start = { 607.5f - 415.75f * u, 322.25f - 98.5f * ((r - 270.0f) / 90.0f) };
    }

    // The end mirrors the start through the course centre (399.625, 223.75).
    return { start, { 799.25f - start.x, 447.5f - start.y } };
}

float FlyvaneAudioProcessorEditor::ringDiameterAt(float progress)
{
    if (progress < 0.5f)
        return 2.0f * progress * largestRingDiameter;

    return largestRingDiameter - 2.0f * (progress - 0.5f) * largestRingDiameter;
}

FlyvaneAudioProcessorEditor::MotionFrame FlyvaneAudioProcessorEditor::currentMotion() const
{
    const auto angle = valueTreeState.getRawParameterValue(angleID)->load();
    const auto samples = audioProcessor.periodSamples.load();
    const auto counter = audioProcessor.periodCounter.load();

    // The engine may not have worked out a pass yet, and the two counters are read one after the
    // other while the audio thread moves them, so the progress is guarded and kept in [0, 1].
    const auto progress =
        samples > 0 ? juce::jlimit(0.0f, 1.0f, static_cast<float>(counter) / static_cast<float>(samples)) : 0.0f;

    const auto course = courseForAngle(angle);
    const auto centre = course.getStart() + (course.getEnd() - course.getStart()) * progress;
    return { course, centre, ringDiameterAt(progress) };
}

void FlyvaneAudioProcessorEditor::drawMotion(juce::Graphics& g, const MotionFrame& frame)
{
    g.setColour(juce::Colours::white);
    g.drawLine(frame.course, courseThickness);

    // The stroker turns an empty ellipse into a dot; at the very start and end of a pass only
    // the course shows.
    const auto d = frame.ringDiameter;
    if (d <= 0.0f)
        return;

    g.setColour(cyan);
    g.drawEllipse(frame.ringCentre.x - d / 2.0f, frame.ringCentre.y - d / 2.0f, d, d, ringThickness);
}

juce::Rectangle<int> FlyvaneAudioProcessorEditor::repaintMotionDisplay()
{
    const auto next = currentMotion();
    juce::Rectangle<int> marked;

    if (next.course != shownMotion.course)
    {
        const auto area = courseArea(shownMotion.course).getUnion(courseArea(next.course));
        repaint(area);
        marked = area;
    }

    if (next.ringCentre != shownMotion.ringCentre ||
        !std::equal_to<float>()(next.ringDiameter, shownMotion.ringDiameter))
    {
        const auto area = ringArea(shownMotion.ringCentre, shownMotion.ringDiameter)
                              .getUnion(ringArea(next.ringCentre, next.ringDiameter));
        repaint(area);
        marked = marked.isEmpty() ? area : marked.getUnion(area);
    }

    shownMotion = next;
    return marked;
}

//==============================================================================
RepaintTimer::RepaintTimer(FlyvaneAudioProcessorEditor& editorToRepaint) : editor(editorToRepaint) {}

RepaintTimer::~RepaintTimer() = default;

void RepaintTimer::timerCallback()
{
    editor.repaintMotionDisplay();
}

//==============================================================================
// Look-and-feels

FlyvaneAudioProcessorEditor::LargeRotarySliderLookAndFeel::LargeRotarySliderLookAndFeel()
{
    setRotaryColours(*this);
}

void FlyvaneAudioProcessorEditor::LargeRotarySliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y,
                                                                                 int width, int height, float sliderPos,
                                                                                 float rotaryStartAngle,
                                                                                 float rotaryEndAngle,
                                                                                 juce::Slider& slider)
{
    // The disc and the ring sit at the component's origin, not at the slider area.
    const auto disc = juce::Rectangle<float>(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2));
    g.setColour(juce::Colours::black);
    g.fillEllipse(disc);

    const auto outline = slider.findColour(juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour(juce::Slider::rotarySliderFillColourId);

    const auto bounds = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(10.0f);
    const auto radius = juce::jmin(bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin(8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f;
    const juce::PathStrokeType stroke(lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc(bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                                rotaryEndAngle, true);
    g.setColour(outline);
    g.strokePath(backgroundArc, stroke);

    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc(bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                               toAngle, true);
        g.setColour(fill);
        g.strokePath(valueArc, stroke);
    }

    const auto thumbWidth = lineW * 2.0f;
    const juce::Point<float> thumbPoint(
        bounds.getCentreX() + arcRadius * std::cos(toAngle - juce::MathConstants<float>::halfPi),
        bounds.getCentreY() + arcRadius * std::sin(toAngle - juce::MathConstants<float>::halfPi));
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(juce::Rectangle<float>(thumbWidth, thumbWidth).withCentre(thumbPoint));

    g.setColour(juce::Colours::white);
    g.drawEllipse(disc, 1.0f);
}

juce::Slider::SliderLayout
FlyvaneAudioProcessorEditor::LargeRotarySliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}

FlyvaneAudioProcessorEditor::SmallRotarySliderLookAndFeel::SmallRotarySliderLookAndFeel()
{
    setRotaryColours(*this);
}

void FlyvaneAudioProcessorEditor::SmallRotarySliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y,
                                                                                 int width, int height, float sliderPos,
                                                                                 float rotaryStartAngle,
                                                                                 float rotaryEndAngle, juce::Slider&)
{
    const auto radius = 0.8f * static_cast<float>(juce::jmin(width / 2, height / 2));
    const auto thickness = 0.1f * radius;
    const auto length = 0.95f * radius;

    juce::Path pointer;
    pointer.addRoundedRectangle(-thickness / 2.0f, -(radius + 2.8f), thickness, length, 0.2f, 0.2f, true, true, true,
                                true);

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    pointer.applyTransform(
        juce::AffineTransform::rotation(angle).translated(static_cast<float>(x) + static_cast<float>(width) * 0.5f,
                                                          static_cast<float>(y) + static_cast<float>(height) * 0.5f));

    g.setColour(juce::Colours::white);
    g.fillPath(pointer);

    g.setColour(juce::Colours::white);
    g.drawEllipse(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), 1.0f);
}

juce::Slider::SliderLayout
FlyvaneAudioProcessorEditor::SmallRotarySliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}

FlyvaneAudioProcessorEditor::HorizontalSliderLookAndFeel::HorizontalSliderLookAndFeel()
{
    setColour(juce::Slider::thumbColourId, juce::Colours::white);
    setColour(juce::Slider::backgroundColourId, grey);
}

void FlyvaneAudioProcessorEditor::HorizontalSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y,
                                                                                int width, int height, float sliderPos,
                                                                                float minSliderPos, float maxSliderPos,
                                                                                juce::Slider::SliderStyle style,
                                                                                juce::Slider& slider)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    const bool horizontal = slider.isHorizontal();

    if (slider.isBar())
    {
        g.setColour(slider.findColour(juce::Slider::trackColourId));
        g.fillRect(horizontal ? juce::Rectangle<float>(fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                              : juce::Rectangle<float>(fx + 0.5f, sliderPos, fw - 1.0f, fy + (fh - sliderPos)));
#if JUCE_MAJOR_VERSION >= 8
        drawLinearSliderOutline(g, x, y, width, height, style, slider);
#endif
        return;
    }

    const bool isTwoVal = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool isThreeVal = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const juce::Point<float> startPoint(horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> endPoint(horizontal ? fx + fw : startPoint.x, horizontal ? startPoint.y : fy);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath(startPoint);
    backgroundTrack.lineTo(endPoint);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(backgroundTrack, stroke);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (isTwoVal || isThreeVal)
    {
        minPoint = { horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos };
        thumbPoint = { horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos };
    }
    else
    {
        minPoint = startPoint;
        maxPoint = { horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos };
    }

    const auto trackEnd = isThreeVal ? thumbPoint : maxPoint;

    juce::Path valueTrack;
    valueTrack.startNewSubPath(minPoint);
    valueTrack.lineTo(trackEnd);
    g.setColour(cyan);
    g.strokePath(valueTrack, stroke);

    if (!isTwoVal)
    {
        const auto thumbWidth = static_cast<float>(getSliderThumbRadius(slider));
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillEllipse(juce::Rectangle<float>(thumbWidth, thumbWidth).withCentre(trackEnd));
    }
}

int FlyvaneAudioProcessorEditor::HorizontalSliderLookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    return 15;
}

juce::Slider::SliderLayout
FlyvaneAudioProcessorEditor::HorizontalSliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}

FlyvaneAudioProcessorEditor::SyncButtonLookAndFeel::SyncButtonLookAndFeel()
{
    setColour(juce::ToggleButton::tickColourId, juce::Colours::white);
    setColour(juce::ToggleButton::tickDisabledColourId, grey);
    setColour(juce::ToggleButton::textColourId, juce::Colours::white);
}

void FlyvaneAudioProcessorEditor::SyncButtonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                                                          bool shouldDrawButtonAsHighlighted,
                                                                          bool shouldDrawButtonAsDown)
{
    const auto height = static_cast<float>(button.getHeight());
    const auto fontSize = juce::jmin(15.0f, height * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox(g, button, 0.0f, (height - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Looked up after the tick box, which has just set the caption colour for this state.
    g.setColour(button.findColour(juce::ToggleButton::textColourId));

    static const juce::Typeface::Ptr regularTypeface =
        typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    g.setFont(makeFont(regularTypeface, 14.0f));

    if (!button.isEnabled())
        g.setOpacity(0.5f);

    g.drawFittedText(button.getButtonText(), juce::Rectangle<int>(15, -3, button.getWidth(), button.getHeight()),
                     juce::Justification::centredLeft, 1);
}

void FlyvaneAudioProcessorEditor::SyncButtonLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component,
                                                                     float x, float y, float, float, bool ticked, bool,
                                                                     bool, bool)
{
    const juce::Rectangle<float> circle(x, y, 10.0f, 10.0f);
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawEllipse(circle, 1.0f);

    if (ticked)
    {
        g.setColour(component.findColour(juce::ToggleButton::tickColourId));
        g.fillEllipse(circle);
        setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    }
    else
    {
        setColour(juce::ToggleButton::textColourId, grey);
    }
}

FlyvaneAudioProcessorEditor::BigLabelLookAndFeel::BigLabelLookAndFeel()
{
    setLabelColours(*this);
}

void FlyvaneAudioProcessorEditor::BigLabelLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width,
                                                                                int height,
                                                                                juce::TextEditor& textEditor)
{
    fillLabelEditorBackground(g, width, height, textEditor);
}

void FlyvaneAudioProcessorEditor::BigLabelLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int,
                                                                             juce::TextEditor&)
{
}

FlyvaneAudioProcessorEditor::SmallLabelLookAndFeel::SmallLabelLookAndFeel()
{
    setLabelColours(*this);
}

void FlyvaneAudioProcessorEditor::SmallLabelLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width,
                                                                                  int height,
                                                                                  juce::TextEditor& textEditor)
{
    fillLabelEditorBackground(g, width, height, textEditor);
}

void FlyvaneAudioProcessorEditor::SmallLabelLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int,
                                                                               juce::TextEditor&)
{
}

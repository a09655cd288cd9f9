#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorLook.h"
#include "EditorSettings.h"
#include "RepaintTimer.h"

namespace
{
namespace look = flyvane::look;

constexpr int editorWidth = 800;
constexpr int editorHeight = 500;
constexpr int repaintIntervalMs = 8;
// Hosts change the output's layout rarely; a check every tenth of a second is soon enough.
constexpr int ticksPerFormatCheck = 12;

// Tests and tools find a control by its parameter and its kind ("volLabel"), not by its place
// among the children.
juce::String controlID(const juce::String& parameterID, const char* kind)
{
    return parameterID + kind;
}
} // namespace

const char* const FlyvaneAudioProcessorEditor::flyTooltip =
    "Automation of Fly is heard once per host block: use MIDI notes for sample-exact cues, and hold Fly automation on "
    "for at least one block.";

//==============================================================================
FlyvaneAudioProcessorEditor::FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& p,
                                                         juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor(p), valueTreeState(state), audioProcessor(p),
      startSelector(*valueTreeState.getParameter(startID)), flyButton(*valueTreeState.getParameter(flyID)),
      triggerSwitches(*valueTreeState.getParameter(triggerID), flyvane::triggerTexts(), "triggerButton"),
      pathSwitches(*valueTreeState.getParameter(pathID), flyvane::pathTexts(), "pathButton"),
      spaceSwitches(*valueTreeState.getParameter(spaceID), flyvane::spaceTexts(), "spaceButton"),
      courseView(state, p.engine().pass().position, p.engine().pass().length), presetBar(p, flyvane::PresetStore()),
      noteValueNames(flyvane::noteValueTexts()), valueText(noteValueNames),
      motionDisplay(content, *valueTreeState.getRawParameterValue(angleID), p.engine().pass().position,
                    p.engine().pass().length)
{
    content.setComponentID("content");
    // The content draws nothing itself: the window paints the picture under it, zoomed alike.
    content.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(content);

    initializeControls();
    setZoom(flyvane::EditorSettings().zoomPercent());
    showOutputFormat(audioProcessor.getOutputFormat());
    cueMark.poll(audioProcessor.engine().cuesHeard(), juce::Time::getMillisecondCounter());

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
    startSelector.setSwitchLook(nullptr);
    triggerSwitches.setSwitchLook(nullptr);
    pathSwitches.setSwitchLook(nullptr);
    spaceSwitches.setSwitchLook(nullptr);
    thresholdSlider.setLookAndFeel(nullptr);
    thresholdLabel.setLookAndFeel(nullptr);
    distanceSlider.setLookAndFeel(nullptr);
    distanceLabel.setLookAndFeel(nullptr);
    heightSlider.setLookAndFeel(nullptr);
    heightLabel.setLookAndFeel(nullptr);
    tooltipWindow.setLookAndFeel(nullptr);
}

void FlyvaneAudioProcessorEditor::initializeControls()
{
    // Parsed once per process and shared by every editor; the regular face is loaded twice so the
    // two label sizes keep separate glyph caches.
    static const juce::Typeface::Ptr regularTypeface =
        look::typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const juce::Typeface::Ptr regularBigTypeface =
        look::typefaceFrom(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const juce::Typeface::Ptr boldTypeface =
        look::typefaceFrom(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize);

    const auto regularFont = look::makeFont(regularTypeface, 13.0f);
    const auto regularBigFont = look::makeFont(regularBigTypeface, 17.0f);
    const auto boldFont = look::makeFont(boldTypeface, 18.0f);

    const auto setUpSlider = [this](juce::Slider& slider, const juce::String& id, juce::LookAndFeel& controlLookAndFeel)
    {
        slider.setComponentID(controlID(id, "Slider"));
        slider.setLookAndFeel(&controlLookAndFeel);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 40, 80);
        slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        content.addAndMakeVisible(slider);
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
        content.addAndMakeVisible(slider);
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
        content.addAndMakeVisible(label);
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
    content.addAndMakeVisible(syncButton);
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

    startSelector.setComponentID("startSelector");
    startSelector.setSwitchLook(&syncButtonLookAndFeel);
    content.addAndMakeVisible(startSelector);
    flyButton.setTooltip(flyTooltip);
    content.addAndMakeVisible(flyButton);

    // Small knobs like VOL, PITCH and VERB, whose labels show the value while held.
    const auto setUpSmallKnob =
        [&](juce::Slider& slider, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
            juce::Label& label, const juce::String& id, const juce::String& name, ValueFormat format)
    {
        setUpRotary(slider, id, smallRotarySliderLookAndFeel);
        attachment = attach(id, slider);
        slider.onDragStart = [this, &label, id, format] { showValue(label, id, format); };
        slider.onValueChange = [this, &slider, &label, id, format] { showValueWhileHeld(slider, label, id, format); };
        slider.onDragEnd = [&label, name] { showName(label, name); };
        setUpLabel(label, id, name, regularFont, smallLabelLookAndFeel);
        label.onEditorShow = [this, &label, id, format] { openValueField(label, id, format); };
        label.onTextChange = [this, &label, id, name, format] { commitNumber(label, name, id, format); };
    };

    const auto setUpSwitches = [this](flyvane::ChoiceSwitches& switches, const juce::String& id)
    {
        switches.setComponentID(id + "Switches");
        switches.setSwitchLook(&syncButtonLookAndFeel);
        content.addAndMakeVisible(switches);
    };

    setUpSwitches(triggerSwitches, triggerID);
    // The threshold only counts for cues from the audio; it stays at hand, dimmed, for the rest.
    triggerSwitches.onChoice = [this](int choice)
    {
        thresholdSlider.setAlpha(choice == 1 ? 1.0f : 0.5f);
        thresholdLabel.setAlpha(choice == 1 ? 1.0f : 0.5f);
    };
    setUpSmallKnob(thresholdSlider, thresholdAttachment, thresholdLabel, thresholdID, "THRESHOLD",
                   ValueFormat::decibel);
    cueMark.setTooltip("Lights up at each cue that starts a pass");
    content.addAndMakeVisible(cueMark);

    setUpSwitches(pathSwitches, pathID);
    setUpSwitches(spaceSwitches, spaceID);
    spaceSwitches.onChoice = [this](int) { showSelectedView(); };
    setUpSmallKnob(distanceSlider, distanceAttachment, distanceLabel, distanceID, "DISTANCE", ValueFormat::percent);
    setUpSmallKnob(heightSlider, heightAttachment, heightLabel, heightID, "HEIGHT", ValueFormat::angle);

    outputFormatLabel.setComponentID("outputFormatLabel");
    outputFormatLabel.setFont(regularFont);
    outputFormatLabel.setJustificationType(juce::Justification::centredLeft);
    outputFormatLabel.setColour(juce::Label::textColourId, look::grey);
    outputFormatLabel.setInterceptsMouseClicks(false, false);
    content.addAndMakeVisible(outputFormatLabel);

    content.addChildComponent(courseView);
    triggerSwitches.onChoice(juce::roundToInt(currentValue(triggerID)));
    tooltipWindow.setLookAndFeel(&tooltipLookAndFeel);

    // The zoom chosen is applied, and remembered for the next window.
    presetBar.onZoomChosen = [this](int percent)
    {
        setZoom(percent);

        if (const auto remembered = flyvane::EditorSettings().setZoomPercent(percent); remembered.failed())
            presetBar.showMessage("The zoom is not remembered: " + remembered.getErrorMessage());
    };
    content.addAndMakeVisible(presetBar);
}

void FlyvaneAudioProcessorEditor::setZoom(int percent)
{
    zoom = percent;
    const auto scale = static_cast<float>(percent) / 100.0f;
    content.setTransform(juce::AffineTransform::scale(scale));
    presetBar.showZoom(percent);
    setSize(juce::roundToInt(editorWidth * scale), juce::roundToInt(editorHeight * scale));
}

int FlyvaneAudioProcessorEditor::getZoom() const
{
    return zoom;
}

void FlyvaneAudioProcessorEditor::resized()
{
    content.setBounds(0, 0, editorWidth, editorHeight);
    presetBar.setBounds(200, 12, 400, 60);
    angleSlider.setBounds(55, 168, 100, 100);
    angleLabel.setBounds(56, 275, 100, 20);
    speedBpmSlider.setBounds(644, 168, 100, 100);
    speedBpmLabel.setBounds(645, 275, 100, 20);
    speedFreeSlider.setBounds(644, 168, 100, 100);
    speedFreeLabel.setBounds(645, 275, 100, 20);
    syncButton.setBounds(673, 302, 50, 20);
    startSelector.setBounds(623, 330, 150, 20);
    flyButton.setBounds(669, 362, 58, 22);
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

    // Beside the Start switches: what cues a pass, and the mark of each cue beside Fly.
    thresholdSlider.setBounds(531, 366, 37, 37);
    thresholdLabel.setBounds(512, 404, 76, 20);
    cueMark.setBounds(737, 366, 14, 14);
    triggerSwitches.setBounds(623, 394, 150, 20);

    // Under ANGLE, as sync and start sit under SPEED.
    pathSwitches.setBounds(30, 302, 150, 20);
    spaceSwitches.setBounds(30, 330, 150, 20);
    distanceSlider.setBounds(48, 366, 37, 37);
    distanceLabel.setBounds(29, 404, 75, 20);
    heightSlider.setBounds(124, 366, 37, 37);
    heightLabel.setBounds(107, 404, 70, 20);

    outputFormatLabel.setBounds(20, 24, 170, 20);
    courseView.setBounds(262, 84, 276, 280);
}

juce::String FlyvaneAudioProcessorEditor::formatMsToString(float ms)
{
    return flyvane::ValueText::formatMs(ms);
}

void FlyvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.addTransform(content.getTransform());
    motionDisplay.paint(g);
}

juce::Rectangle<int> FlyvaneAudioProcessorEditor::repaintMotionDisplay()
{
    return motionDisplay.repaintWhatMoved();
}

void FlyvaneAudioProcessorEditor::followProcessor()
{
    cueMark.poll(audioProcessor.engine().cuesHeard(), juce::Time::getMillisecondCounter());

    if (++ticksSinceFormatCheck >= ticksPerFormatCheck)
    {
        ticksSinceFormatCheck = 0;
        showOutputFormat(audioProcessor.getOutputFormat());
    }

    repaintMotionDisplay();
    courseView.repaintWhatMoved();
}

void FlyvaneAudioProcessorEditor::showOutputFormat(const flyvane::OutputFormat& format)
{
    if (formatShown && format == shownFormat)
        return;

    formatShown = true;
    shownFormat = format;
    outputFormatLabel.setText("Output: " + format.name, juce::dontSendNotification);
    courseView.setOutputFormat(format);

    // Stereo or binaural is a choice only where the output is stereo.
    spaceSwitches.setVisible(format.kind == flyvane::OutputFormat::Kind::stereo);
    showSelectedView();
}

void FlyvaneAudioProcessorEditor::showSelectedView()
{
    using Kind = flyvane::OutputFormat::Kind;
    const auto kind = shownFormat.kind;
    const bool binaural = kind == Kind::stereo && juce::roundToInt(currentValue(spaceID)) == 1;
    const bool aroundTheListener = binaural || kind == Kind::speakers || kind == Kind::ambisonic;

    motionDisplay.setCourseShown(!aroundTheListener);
    courseView.setVisible(aroundTheListener);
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

void FlyvaneAudioProcessorEditor::writeValue(const juce::String& id, float plainValue)
{
    // The parameter clamps the value into its range and snaps it to its grid.
    auto* parameter = valueTreeState.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void FlyvaneAudioProcessorEditor::commitTypedValue(const juce::String& text, const juce::String& id, ValueFormat format)
{
    // A field committed as it opened keeps the value, even where its text has fewer digits than the
    // parameter ("1.23 s" for 1234 ms).
    if (valueText.shows(format, text, currentValue(id)))
        return;

    if (const auto typed = valueText.parse(format, text))
        writeValue(id, *typed);
}

void FlyvaneAudioProcessorEditor::showValue(juce::Label& label, const juce::String& id, ValueFormat format)
{
    // At a constant distance an orbit has no Doppler for the pitch to scale.
    if (id == pitchID && juce::roundToInt(currentValue(pathID)) == 1)
    {
        label.setText("no Doppler", juce::dontSendNotification);
        return;
    }

    label.setText(valueText.display(format, currentValue(id)), juce::dontSendNotification);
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
        const auto text = valueText.field(format, currentValue(id));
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

    commitTypedValue(text, id, format);
    showName(label, name);
}

void FlyvaneAudioProcessorEditor::commitAngle()
{
    const auto text = angleLabel.getText();
    if (text == "ANGLE")
        return;

    commitTypedValue(text, angleID, ValueFormat::angle);

    // The value the angle took, after clamping and snapping, not the typed number.
    showValue(angleLabel, angleID, ValueFormat::angle);
}

void FlyvaneAudioProcessorEditor::commitFreeSpeed()
{
    const auto text = speedFreeLabel.getText();
    if (text == "SPEED")
        return;

    commitTypedValue(text, speedFreeID, ValueFormat::time);
    showValue(speedFreeLabel, speedFreeID, ValueFormat::time);
}

void FlyvaneAudioProcessorEditor::commitSyncedSpeed()
{
    // Text that names no note value, the name "SPEED" included, leaves the parameter alone and
    // shows the current note.
    commitTypedValue(speedBpmLabel.getText(), speedBpmID, ValueFormat::note);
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

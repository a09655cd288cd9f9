#include "PluginEditor.h"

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
} // namespace

const char* const FlyvaneAudioProcessorEditor::flyTooltip =
    "Automation of Fly is heard once per host block: use MIDI notes for sample-exact cues, and hold Fly automation on "
    "for at least one block.";

//==============================================================================
FlyvaneAudioProcessorEditor::FlyvaneAudioProcessorEditor(FlyvaneAudioProcessor& p,
                                                         juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor(p), valueTreeState(state), audioProcessor(p), largeKnob { juce::Slider::RotaryVerticalDrag,
                                                                                     largeKnobLook,
                                                                                     labelLook,
                                                                                     look::largeKnobLabelFont(),
                                                                                     {} },
      smallKnob { juce::Slider::RotaryVerticalDrag, smallKnobLook, labelLook, look::smallLabelFont(), {} },
      linearSlider { juce::Slider::LinearHorizontal, linearSliderLook, labelLook, look::sliderLabelFont(),
                     juce::Colours::white },
      noteValueNames(flyvane::noteValueTexts()), valueText(noteValueNames),
      angle(state, angleID, "ANGLE", ValueFormat::angle, valueText, largeKnob, Typing::setByTheWindow),
      speedBpm(state, speedBpmID, "SPEED", ValueFormat::note, valueText, largeKnob, Typing::setByTheWindow),
      speedFree(state, speedFreeID, "SPEED", ValueFormat::time, valueText, largeKnob, Typing::setByTheWindow),
      vol(state, volID, "VOL", ValueFormat::percent, valueText, smallKnob, Typing::returnsToName),
      pitch(state, pitchID, "PITCH", ValueFormat::percent, valueText, smallKnob, Typing::returnsToName),
      verb(state, verbID, "VERB", ValueFormat::percent, valueText, smallKnob, Typing::returnsToName),
      input(state, inputID, "IN", ValueFormat::decibel, valueText, linearSlider, Typing::returnsToName),
      mix(state, mixID, "MIX", ValueFormat::mix, valueText, linearSlider, Typing::returnsToName),
      output(state, outputID, "OUT", ValueFormat::decibel, valueText, linearSlider, Typing::returnsToName),
      startSelector(*valueTreeState.getParameter(startID)), flyButton(*valueTreeState.getParameter(flyID)),
      triggerSwitches(*valueTreeState.getParameter(triggerID), flyvane::triggerTexts(), "triggerButton"),
      threshold(state, thresholdID, "THRESHOLD", ValueFormat::decibel, valueText, smallKnob, Typing::returnsToName),
      pathSwitches(*valueTreeState.getParameter(pathID), flyvane::pathTexts(), "pathButton"),
      spaceSwitches(*valueTreeState.getParameter(spaceID), flyvane::spaceTexts(), "spaceButton"),
      distance(state, distanceID, "DISTANCE", ValueFormat::percent, valueText, smallKnob, Typing::returnsToName),
      height(state, heightID, "HEIGHT", ValueFormat::angle, valueText, smallKnob, Typing::returnsToName),
      courseView(state, p.engine().pass().position, p.engine().pass().length), presetBar(p, flyvane::PresetStore()),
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

FlyvaneAudioProcessorEditor::~FlyvaneAudioProcessorEditor() = default;

juce::AudioProcessorEditor* FlyvaneAudioProcessorEditor::create(FlyvaneAudioProcessor& processor)
{
    return new FlyvaneAudioProcessorEditor(processor, processor.apvts);
}

// The controls are added in their paint order.
void FlyvaneAudioProcessorEditor::initializeControls()
{
    // The large knobs' labels keep a typed value: the field commits as it closes, and the label
    // shows the value the parameter took.
    angle.addTo(content);
    angle.slider.onValueChange = [this]
    {
        // Once a typed angle shows, the label keeps up with the parameter, so it never shows a
        // value the angle no longer holds.
        if (angle.showsName())
            angle.showValueWhileHeld();
        else
            angle.showValue();
    };
    angle.label.onEditorHide = [this]
    {
        if (angle.showsName())
            return;

        angle.commitTypedValue();
        angle.showValue();
    };

    speedBpm.addTo(content);
    speedBpm.slider.onValueChange = [this] { speedBpm.showValue(); };
    // Text that names no note value, the name "SPEED" included, leaves the parameter alone and
    // shows the current note.
    speedBpm.label.onEditorHide = [this]
    {
        speedBpm.commitTypedValue();
        speedBpm.showValue();
    };

    speedFree.addTo(content);
    speedFree.slider.onValueChange = [this] { speedFree.showValue(); };
    speedFree.label.onEditorHide = [this]
    {
        if (speedFree.showsName())
            return;

        speedFree.commitTypedValue();
        speedFree.showValue();
    };

    syncButton.setComponentID(speedSyncID + "Button");
    syncButton.setLookAndFeel(&switchLook);
    syncButton.setButtonText("Sync");
    syncButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    syncButton.setToggleable(true);
    content.addAndMakeVisible(syncButton);
    syncAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(valueTreeState, speedSyncID, syncButton);

    // A raw value of exactly 0.5 counts as off.
    const bool sync = valueTreeState.getRawParameterValue(speedSyncID)->load() > 0.5f;
    speedBpm.setVisible(sync);
    speedFree.setVisible(!sync);
    syncButton.onStateChange = [this] { showSelectedSpeedKnob(); };

    vol.addTo(content);
    pitch.addTo(content);
    // At a constant distance an orbit has no Doppler for the pitch to scale.
    pitch.textInsteadOfValue = [this]() -> std::optional<juce::String>
    {
        if (juce::roundToInt(currentValue(pathID)) == 1)
            return juce::String("no Doppler");
        return std::nullopt;
    };
    verb.addTo(content);

    input.addTo(content);
    mix.addTo(content);
    output.addTo(content);

    startSelector.setComponentID("startSelector");
    startSelector.setSwitchLook(&switchLook);
    content.addAndMakeVisible(startSelector);
    flyButton.setTooltip(flyTooltip);
    content.addAndMakeVisible(flyButton);

    const auto setUpSwitches = [this](flyvane::ChoiceSwitches& switches, const juce::String& id)
    {
        switches.setComponentID(id + "Switches");
        switches.setSwitchLook(&switchLook);
        content.addAndMakeVisible(switches);
    };

    setUpSwitches(triggerSwitches, triggerID);
    // The threshold only counts for cues from the audio; it stays at hand, dimmed, for the rest.
    triggerSwitches.onChoice = [this](int choice) { threshold.setAlpha(choice == 1 ? 1.0f : 0.5f); };
    threshold.addTo(content);
    cueMark.setTooltip("Lights up at each cue that starts a pass");
    content.addAndMakeVisible(cueMark);

    setUpSwitches(pathSwitches, pathID);
    setUpSwitches(spaceSwitches, spaceID);
    spaceSwitches.onChoice = [this](int) { showSelectedView(); };
    distance.addTo(content);
    height.addTo(content);

    outputFormatLabel.setComponentID("outputFormatLabel");
    outputFormatLabel.setFont(look::smallLabelFont());
    outputFormatLabel.setJustificationType(juce::Justification::centredLeft);
    outputFormatLabel.setColour(juce::Label::textColourId, look::grey);
    outputFormatLabel.setInterceptsMouseClicks(false, false);
    content.addAndMakeVisible(outputFormatLabel);

    content.addChildComponent(courseView);
    triggerSwitches.onChoice(juce::roundToInt(currentValue(triggerID)));
    tooltipWindow.setLookAndFeel(&tooltipLook);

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
    angle.setBounds({ 55, 168, 100, 100 }, { 56, 275, 100, 20 });
    speedBpm.setBounds({ 644, 168, 100, 100 }, { 645, 275, 100, 20 });
    speedFree.setBounds({ 644, 168, 100, 100 }, { 645, 275, 100, 20 });
    syncButton.setBounds(673, 302, 50, 20);
    startSelector.setBounds(623, 330, 150, 20);
    flyButton.setBounds(669, 362, 58, 22);
    vol.setBounds({ 306, 366, 37, 37 }, { 291, 404, 70, 20 });
    pitch.setBounds({ 381, 366, 37, 37 }, { 366, 404, 70, 20 });
    verb.setBounds({ 456, 366, 37, 37 }, { 441, 404, 70, 20 });
    input.setBounds({ 16, 455, 178, 15 }, { 56, 473, 100, 20 });
    mix.setBounds({ 311, 455, 178, 15 }, { 350, 473, 100, 20 });
    output.setBounds({ 605, 455, 178, 15 }, { 645, 473, 100, 20 });

    // Beside the Start switches: what cues a pass, and the mark of each cue beside Fly.
    threshold.setBounds({ 531, 366, 37, 37 }, { 512, 404, 76, 20 });
    cueMark.setBounds(737, 366, 14, 14);
    triggerSwitches.setBounds(623, 394, 150, 20);

    // Under ANGLE, as sync and start sit under SPEED.
    pathSwitches.setBounds(30, 302, 150, 20);
    spaceSwitches.setBounds(30, 330, 150, 20);
    distance.setBounds({ 48, 366, 37, 37 }, { 29, 404, 75, 20 });
    height.setBounds({ 124, 366, 37, 37 }, { 107, 404, 70, 20 });

    outputFormatLabel.setBounds(20, 24, 170, 20);
    courseView.setBounds(262, 84, 276, 280);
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

float FlyvaneAudioProcessorEditor::currentValue(const juce::String& id) const
{
    // Read from the parameter itself: when a parameter changes on the message thread, the
    // attachments run before the tree's raw value is brought up to date, and a switch would show
    // the value before the change.
    const auto* parameter = valueTreeState.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

void FlyvaneAudioProcessorEditor::showSelectedSpeedKnob()
{
    // Reads the parameter, not the switch: by the time the switch reports a change, a click or
    // automation has already set it.
    const bool sync = currentValue(speedSyncID) > 0.5f;
    speedBpm.setVisible(sync);
    speedFree.setVisible(!sync);
}

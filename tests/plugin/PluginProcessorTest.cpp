/*
 * Tests the processor's surface as a host sees it: which bus layouts it accepts, the buses it
 * declares, its fixed answers to host queries, and where its editor comes from. Each test gets a
 * fresh fixture that starts JUCE's GUI support and then builds a processor whose editor factory
 * returns JUCE's generic editor. The layout test runs a table of main input, sidechain and main
 * output sets through checkBusesLayoutSupported. The editor test compares that processor with one
 * built with no factory at all.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// JUCE's own window stands in for Flyvane's, which these tests of the processor do not link.
juce::AudioProcessorEditor* genericWindow(FlyvaneAudioProcessor& p)
{
    // The caller owns the returned editor; the editor test wraps it in a unique_ptr so it is
    // deleted before the fixture's processor.
    return new juce::GenericAudioProcessorEditor(p);
}

class ProcessorShell : public ::testing::Test
{
protected:
    // Declared before the processor, so JUCE is initialised before the processor is built and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    // The function itself is handed over as the factory; createEditor calls it to make each
    // window.
    FlyvaneAudioProcessor processor { genericWindow };
};

TEST_F(ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayoutsWithAnySidechainOfOneOrTwoChannels)
{
    struct Case
    {
        Set in, out, sidechain;
        bool accepted;
    };
    // Main input and output must be the same set, mono or stereo, and the sidechain may be
    // disabled, mono or stereo. The canonical and discrete cases have two channels each but are
    // different sets, so the layout is refused: the check compares sets, not channel counts.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::canonicalChannelSet(2), Set::discreteChannels(2), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        // Buses are added in the order the processor declares them: input 0 is the main input,
        // input 1 the sidechain.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        // The message names the three sets, so a failure shows which row broke.
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " + " << c.sidechain.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F(ProcessorShell, DeclaresAStereoInputAndOutputAndASidechainThatStartsOff)
{
    ASSERT_EQ(processor.getBusCount(true), 2);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
    // The sidechain starts disabled but keeps a stereo default, so a host that enables it gets two
    // channels.
    EXPECT_FALSE(processor.getBus(true, 1)->isEnabled());
    EXPECT_EQ(processor.getBus(true, 1)->getDefaultLayout(), Set::stereo());
}

// The expected tail works out to 2.0 + 2.7 + 0.1 = 4.8 seconds; latency is zero.
TEST_F(ProcessorShell, AnswersTheHostsFixedQueries)
{
    EXPECT_EQ(processor.getName(), "Flyvane");
    EXPECT_TRUE(processor.acceptsMidi()) << "note-ons start passes on cue";
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    // The longest Doppler delay, then the reverb's fall by 90 dB.
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 2.0 + 1.5 * 1.8 + 0.1);
    EXPECT_EQ(processor.getLatencySamples(), 0);
}
// The window comes from the factory the processor is made with: the plug-in's entry hands in
// Flyvane's; the renderer and the tests of the sound make processors without one.
TEST_F(ProcessorShell, HasTheWindowItsFactoryMakesAndNoneWithoutOne)
{
    // The window must be the generic editor from the fixture's factory and must point back at this
    // processor.
    const std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
    ASSERT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(window.get()), nullptr);
    EXPECT_EQ(window->getAudioProcessor(), &processor);

    // Built with no factory, the processor reports no editor and creates none.
    FlyvaneAudioProcessor withoutWindow;
    EXPECT_FALSE(withoutWindow.hasEditor());
    EXPECT_EQ(withoutWindow.createEditor(), nullptr);
}
} // namespace

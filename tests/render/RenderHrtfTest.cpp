// flyvane-render --state with a state that names the user's own HRTF set: the whole output plays
// through that set from its first sample, or the renderer refuses with the reason and writes
// nothing.

#include "../plugin/SofaFiles.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "RenderProcess.h"
#include "RenderTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using flyvane::test::readAudio;
using flyvane::test::runRenderer;
using flyvane::test::ScratchFolder;
using flyvane::test::writeSine;

class RenderHrtf : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder folder;

    RenderHrtf()
    {
        writeSine(folder.file("in.wav"), { "wav", 32, 2, 48000.0 }, 1.0);
    }

    // A state with binaural output that names an HRTF set, or none.
    juce::File binauralState(const juce::String& name, const juce::File& hrtf)
    {
        FlyvaneAudioProcessor processor;
        flyvane::test::setParameters(processor, { { spaceID, 1.0f } });
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));

        if (hrtf != juce::File())
            xml->setAttribute("hrtf", hrtf.getFullPathName());

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(*xml, state);
        const auto file = folder.file(name);
        file.replaceWithData(state.getData(), state.getSize());
        return file;
    }

    flyvane::test::RendererRun render(const juce::File& state, const juce::String& output)
    {
        return runRenderer({ "--state", state.getFullPathName(), folder.file("in.wav").getFullPathName(),
                             folder.file(output).getFullPathName() });
    }
};

// The state's own set (the KEMAR file claiming 48 kHz, which plays unlike the built-in set) is what
// the first blocks already play, not the built-in set it would replace a moment later.
TEST_F(RenderHrtf, TheStatesOwnSetPlaysFromTheFirstSample)
{
    const auto bytes = flyvane::test::kemarAt48k();
    ASSERT_FALSE(bytes.empty()) << "not the KEMAR file the 48 kHz set is made from";
    const auto own = folder.file("at48k.sofa");
    ASSERT_TRUE(own.replaceWithData(bytes.data(), bytes.size()));

    const auto builtIn = render(binauralState("built-in.state", {}), "built-in.wav");
    const auto withOwn = render(binauralState("own.state", own), "own.wav");
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.output;
    ASSERT_EQ(withOwn.exitCode, 0) << withOwn.output;

    const auto a = readAudio(folder.file("built-in.wav")).samples;
    const auto b = readAudio(folder.file("own.wav")).samples;
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    const auto tenth = 4800;
    auto differences = 0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tenth; ++i)
            differences += std::abs(a.getSample(ch, i) - b.getSample(ch, i)) > 1.0e-4f ? 1 : 0;

    EXPECT_GT(differences, tenth / 4) << "the first tenth of a second plays the built-in set";
}

// A state whose set cannot be used (here a file that crashes the SOFA reader) is refused with the
// reason, rather than rendered through another set than the one it names.
TEST_F(RenderHrtf, AStateWhoseSetCannotBeUsedIsRefusedWithTheReason)
{
    const auto crash = folder.file("crash.sofa");
    ASSERT_TRUE(juce::File(FLYVANE_SOFA_CRASH_INPUT).copyFileTo(crash));

    const auto run = render(binauralState("crash.state", crash), "out.wav");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.startsWith("flyvane-render: ")) << run.output;
    EXPECT_TRUE(run.output.contains("crash.sofa")) << run.output;
    EXPECT_TRUE(run.output.contains("the SOFA reader failed on it")) << run.output;
    EXPECT_FALSE(folder.file("out.wav").exists());
}
} // namespace

// A user's own HRTF set through the built Flyvane.vst3 bundle, as a DAW reopens a project that
// names one: the plug-in finds the SOFA reader inside its bundle and plays through the set.

#include "../plugin/SofaFiles.h"
#include "PluginHost.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadFlyvane()
{
    juce::String error;
    auto loaded = flyvane::host::loadVst3(flyvane::host::builtVst3Bundle(), sampleRate, blockSize, error);
    EXPECT_NE(loaded.instance, nullptr) << error;
    return std::move(loaded.instance);
}

// The state an instance saves, with binaural output and, when a path is given, that HRTF set. JUCE's
// VST3 hosting keeps the plug-in's own state in its "IComponent" element, in base64.
juce::MemoryBlock binauralState(const juce::String& hrtf)
{
    const auto plugin = loadFlyvane();
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto hosted = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    auto* component = hosted->getChildByName("IComponent");
    juce::MemoryBlock own;
    own.fromBase64Encoding(component->getAllSubText());
    const auto xml = juce::AudioProcessor::getXmlFromBinary(own.getData(), static_cast<int>(own.getSize()));

    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "space")
            param->setAttribute("value", 1);

    if (hrtf.isNotEmpty())
        xml->setAttribute("hrtf", hrtf);

    juce::MemoryBlock changed, state;
    juce::AudioProcessor::copyXmlToBinary(*xml, changed);
    component->deleteAllTextElements();
    component->addTextElement(changed.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary(*hosted, state);
    return state;
}

// With the transport playing: a stopped one plays the dry signal.
std::unique_ptr<juce::AudioPluginInstance> reopened(const juce::MemoryBlock& state)
{
    static flyvane::test::TestPlayHead playing;
    auto plugin = loadFlyvane();
    plugin->setPlayHead(&playing);
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    plugin->prepareToPlay(sampleRate, blockSize);
    return plugin;
}

TEST(HostedOwnHrtf, TheBundleReadsTheSetAProjectNames)
{
    const auto other = juce::File::createTempFile("at48k.sofa");
    const auto bytes = flyvane::test::kemarAt48k();
    ASSERT_FALSE(bytes.empty()) << "not the KEMAR file the 48 kHz set is made from";
    ASSERT_TRUE(other.replaceWithData(bytes.data(), bytes.size()));

    const auto builtIn = reopened(binauralState({}));
    const auto own = reopened(binauralState(other.getFullPathName()));
    juce::AudioBuffer<float> a(2, blockSize), b(2, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise(7);
    auto differs = false;

    // The set is read in the background: it plays within moments.
    for (int block = 0; block < 2000 && !differs; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                a.setSample(c, i, 0.25f * (noise.nextFloat() * 2.0f - 1.0f));

        b.makeCopyOf(a);
        builtIn->processBlock(a, midi);
        own->processBlock(b, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                differs = differs || std::abs(a.getSample(c, i) - b.getSample(c, i)) > 1.0e-3f;

        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    EXPECT_TRUE(differs) << "the set in the file never played";
    other.deleteFile();
}
} // namespace

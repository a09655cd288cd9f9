// A user's own HRTF set through the processor: loaded off the audio thread, remembered by the
// saved state, and the built-in set with a message when the file cannot be used.

#include "ChildProcesses.h"
#include "LowMemory.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "SofaFiles.h"
#include "SofaReaderProgram.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
juce::String settledStatus(const FlyvaneAudioProcessor& processor)
{
    for (int i = 0; i < 600 && processor.getHrtfStatus().startsWith("Loading"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    return processor.getHrtfStatus();
}

// A second of noise through binaural output, and the loudest sample heard.
float binauralPeak(FlyvaneAudioProcessor& processor)
{
    flyvane::test::setParameters(processor, { { spaceID, 1.0f }, { mixID, 100.0f } });
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(1);
    auto peak = 0.0f;

    for (int block = 0; block < 94; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        processor.processBlock(buffer, midi);
        peak = juce::jmax(peak, buffer.getMagnitude(0, 512));
    }

    return peak;
}

// For the length of a test, the process reads SOFA files with another reader.
class ReaderInUse
{
public:
    explicit ReaderInUse(const char* path)
    {
        flyvane::SofaReaderProgram::use(path);
    }

    ~ReaderInUse()
    {
        flyvane::SofaReaderProgram::use(FLYVANE_SOFA_READER);
    }

    ReaderInUse(const ReaderInUse&) = delete;
    ReaderInUse& operator=(const ReaderInUse&) = delete;
};

class OwnHrtf : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File copy = juce::File::createTempFile("own.sofa");

    void TearDown() override
    {
        copy.deleteFile();
    }
};

TEST_F(OwnHrtf, ALoadedSetPlaysAndTheSavedStateBringsItBack)
{
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(copy));
    FlyvaneAudioProcessor processor;
    processor.loadHrtfFile(copy.getFullPathName());

    EXPECT_EQ(settledStatus(processor), "Playing through " + copy.getFileName() + ".");
    EXPECT_GT(binauralPeak(processor), 0.01f);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    FlyvaneAudioProcessor reopened;
    reopened.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

    EXPECT_EQ(reopened.getHrtfFile(), copy.getFullPathName());
    EXPECT_EQ(settledStatus(reopened), "Playing through " + copy.getFileName() + ".");
}

// What plays is the set read from the file, not the built-in one.
TEST_F(OwnHrtf, TheSetReadFromTheFileIsWhatPlays)
{
    const auto other = flyvane::test::kemarAt48k();
    ASSERT_FALSE(other.empty()) << "not the KEMAR file the 48 kHz set is made from";
    ASSERT_TRUE(copy.replaceWithData(other.data(), other.size()));
    FlyvaneAudioProcessor own, builtIn;
    own.loadHrtfFile(copy.getFullPathName());
    ASSERT_EQ(settledStatus(own), "Playing through " + copy.getFileName() + ".");
    flyvane::test::TestPlayHead playing;

    for (auto* processor : { &own, &builtIn })
    {
        processor->setPlayHead(&playing);
        flyvane::test::setParameters(*processor, { { spaceID, 1.0f }, { mixID, 100.0f } });
        processor->prepareToPlay(48000.0, 512);
    }

    juce::AudioBuffer<float> a(2, 512), b(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(3);
    double difference = 0.0, level = 0.0;

    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                a.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        b.makeCopyOf(a);
        own.processBlock(a, midi);
        builtIn.processBlock(b, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                difference += std::abs(a.getSample(c, i) - b.getSample(c, i));
                level += std::abs(b.getSample(c, i));
            }
    }

    EXPECT_GT(difference, 0.1 * level);
}

// Missing, damaged, or a file that crashes the SOFA reader: the built-in set plays, the status
// says why, and the project keeps the path for when the file is back.
TEST_F(OwnHrtf, AnUnusableFileLeavesTheBuiltInSetPlayingWithAMessage)
{
    juce::MemoryBlock kemar;
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).loadFileAsData(kemar));
    const auto half = juce::File::createTempFile("half.sofa");
    half.replaceWithData(kemar.getData(), kemar.getSize() / 2);
    const juce::File files[] = { copy, half, juce::File(FLYVANE_SOFA_CRASH_INPUT) };

    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        FlyvaneAudioProcessor saving;
        saving.loadHrtfFile(file.getFullPathName());
        settledStatus(saving);
        juce::MemoryBlock saved;
        saving.getStateInformation(saved);

        FlyvaneAudioProcessor reopened;
        reopened.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        const auto status = settledStatus(reopened);

        EXPECT_TRUE(status.endsWith("Playing through the built-in set.")) << status;
        EXPECT_GT(status.length(), 40) << "says why";
        EXPECT_EQ(reopened.getHrtfFile(), file.getFullPathName());
        EXPECT_GT(binauralPeak(reopened), 0.01f);
    }

    half.deleteFile();
}

TEST_F(OwnHrtf, NoPathGoesBackToTheBuiltInSetAndTheStateForgetsIt)
{
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(copy));
    FlyvaneAudioProcessor processor;
    processor.loadHrtfFile(copy.getFullPathName());
    settledStatus(processor);
    processor.loadHrtfFile({});

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    EXPECT_FALSE(saved.toString().contains("own")) << "no path in the state";
    EXPECT_EQ(processor.getHrtfStatus(), "");
    EXPECT_GT(binauralPeak(processor), 0.01f);
}
// A host that removes the plug-in while a file is still being read gets control back at once, and
// no reader is left behind: not waiting, not running, not a zombie.
TEST_F(OwnHrtf, AnInstanceDeletedMidReadGoesAtOnceAndLeavesNoProcess)
{
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(copy));
    const ReaderInUse sleeping(FLYVANE_SOFA_READER_THAT_SLEEPS);
    auto processor = std::make_unique<FlyvaneAudioProcessor>();
    processor->loadHrtfFile(copy.getFullPathName());
    ASSERT_TRUE(flyvane::test::waitForChildren(1)) << "the reader never started";

    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 100);
    EXPECT_TRUE(flyvane::test::noChildrenLeft());
}
// On a machine short of memory, a set too large to hold gives the message and the built-in set, not
// a status that says "Loading..." for good.
TEST(OwnHrtfDeathTest, NoMemoryForTheSetGivesAMessage)
{
#if FLYVANE_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer needs more address space than this test leaves";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const juce::TemporaryFile file(".sofa");
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(file.getFile()));

    EXPECT_EXIT(
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            FlyvaneAudioProcessor processor;
            flyvane::SofaReaderProgram::use(FLYVANE_SOFA_READER_WITH_A_HUGE_REPLY);

            if (!flyvane::test::leaveOnly(96u << 20))
                std::_Exit(2);

            processor.loadHrtfFile(file.getFile().getFullPathName());
            const auto status = settledStatus(processor);
            std::_Exit(
                status.contains("not enough memory") && status.endsWith("Playing through the built-in set.") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace

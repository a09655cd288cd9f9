// A user's own HRTF set through the processor: loaded off the audio thread, remembered by the
// saved state, and the built-in set with a message when the file cannot be used.

#include "ChildProcesses.h"
#include "HrtfLoader.h"
#include "LoaderThread.h"
#include "LowMemory.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "SharedHrtfSets.h"
#include "SofaFiles.h"
#include "SofaReaderProgram.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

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
// Making a set at a rate no set was made for yet takes seconds; meanwhile the editor's status poll,
// the host's state save (which asks for the file) and a restore (which asks for a file to be
// loaded) answer at once: before the set being made is installed.
TEST_F(OwnHrtf, AStatusPollAStateSaveAndARestoreNeverWaitOnABuild)
{
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(copy));
    flyvane::HrtfSetHolder holder;
    flyvane::HrtfLoader loader(holder);
    std::thread preparing([&] { loader.prepare(352800.0); });

    // Well into the build, which takes seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    loader.status();
    loader.file();
    loader.load(copy.getFullPathName());
    const auto answeredBeforeTheInstall = flyvane::HrtfSetHolder::Reading(holder).get() == nullptr;
    preparing.join();

    EXPECT_TRUE(answeredBeforeTheInstall);

    for (int wait = 0; wait < 600 && loader.status().startsWith("Loading"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_EQ(loader.status(), "Playing through " + copy.getFileName() + ".");
}

// A user's set that arrives while the session's rate changes, or while the host prepares again at
// the same rate, ends at the rate the session has and from the file asked for last, whatever the
// order the two come in.
TEST_F(OwnHrtf, ASetLoadedWhileTheRateChangesEndsAtTheSessionsRate)
{
    const auto other = flyvane::test::kemarAt48k();
    ASSERT_FALSE(other.empty()) << "not the KEMAR file the 48 kHz set is made from";
    ASSERT_TRUE(copy.replaceWithData(other.data(), other.size()));
    const auto builtIn48k = flyvane::HrtfSet::builtIn(48000.0);
    const auto left = flyvane::Direction::fromDegrees(90.0, 0.0);

    for (int i = 0; i < 6; ++i)
    {
        const auto rate = i % 2 == 0 ? 48000.0 : 44100.0;
        flyvane::HrtfSetHolder holder;
        flyvane::HrtfLoader loader(holder);
        loader.prepare(rate == 48000.0 ? 44100.0 : 48000.0);
        loader.load(copy.getFullPathName());

        // Hosts prepare again and again, at a rate that may be the same.
        for (int wait = 0; wait < 30000 && loader.status().startsWith("Loading"); ++wait)
        {
            loader.prepare(rate);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        ASSERT_EQ(loader.status(), "Playing through " + copy.getFileName() + ".");
        const flyvane::HrtfSetHolder::Reading reading(holder);
        ASSERT_NE(reading.get(), nullptr);
        EXPECT_EQ(reading.get()->sampleRate(), rate) << i;
        EXPECT_EQ(loader.taps(), reading.get()->taps());

        if (rate == 48000.0)
        {
            EXPECT_NE(reading.get()->itdAt(left), builtIn48k->itdAt(left)) << "the file's set, not the built-in one";
        }
    }
}
} // namespace

namespace
{
int threadsOfThisProcess()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Every instance in a process plays one set per rate and file: made by the first, freed with the
// last. And no instance has a thread of its own: the one loader thread reads every instance's files.
TEST_F(OwnHrtf, InstancesShareOneSetPerRateAndFileAndOneLoaderThread)
{
    ASSERT_TRUE(juce::File(FLYVANE_KEMAR_SOFA).copyFileTo(copy));
    // ThreadSanitizer starts a thread of its own with the process's second thread: one started and
    // joined first leaves it counted in the threads before.
    std::thread([] {}).join();
    const auto threadsBefore = threadsOfThisProcess();
    std::weak_ptr<const flyvane::HrtfSet> builtIn48k;

    {
        std::vector<std::unique_ptr<FlyvaneAudioProcessor>> instances;

        for (int i = 0; i < 8; ++i)
        {
            instances.push_back(std::make_unique<FlyvaneAudioProcessor>());
            instances.back()->prepareToPlay(48000.0, 512);
        }

        EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "an instance started a thread of its own";

        flyvane::HrtfSetHolder holders[3];
        std::vector<std::unique_ptr<flyvane::HrtfLoader>> loaders;

        for (auto& holder : holders)
        {
            loaders.push_back(std::make_unique<flyvane::HrtfLoader>(holder));
            loaders.back()->prepare(48000.0);
        }

        const auto shared = flyvane::sharedHrtfSets::builtInAt(48000.0);
        builtIn48k = shared;

        for (auto& holder : holders)
            EXPECT_EQ(flyvane::HrtfSetHolder::Reading(holder).get(), shared.get()) << "the built-in set, shared";

        // Two instances load the same file, a third stays on the built-in set.
        for (int i = 0; i < 2; ++i)
        {
            loaders[static_cast<std::size_t>(i)]->load(copy.getFullPathName());
            EXPECT_TRUE(loaders[static_cast<std::size_t>(i)]->waitUntilSettled(std::chrono::seconds(30)));
        }

        const auto own = flyvane::HrtfSetHolder::Reading(holders[0]).get();
        EXPECT_NE(own, shared.get());
        EXPECT_EQ(flyvane::HrtfSetHolder::Reading(holders[1]).get(), own) << "the file's set, shared";
        EXPECT_EQ(flyvane::HrtfSetHolder::Reading(holders[2]).get(), shared.get());
        EXPECT_LE(threadsOfThisProcess(), threadsBefore + 1) << "one loader thread for the process";
        EXPECT_TRUE(flyvane::LoaderThread::started());
    }

    EXPECT_TRUE(builtIn48k.expired()) << "freed with the last instance that played it";
}
} // namespace

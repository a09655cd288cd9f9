// Users' SOFA files parsed in flyvane-sofa-reader: the same result as parsing in place, and a
// parser that crashes or hangs costs only the reader's process.

#include "IsolatedSofaReader.h"
#include "ChildProcesses.h"
#include "SofaFiles.h"
#include "hrtf/HrtfSet.h"
#include "hrtf/SofaReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>
#include <vector>

namespace
{
using namespace flyvane;
using flyvane::test::kemarSofa;
using flyvane::test::sofaThatCrashesLibmysofa;

// Every child has been collected: no zombie is left behind, whatever became of it.
void expectNoChildrenLeft()
{
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(IsolatedSofaReader, GivesExactlyTheTableOfAnInProcessRead)
{
    std::string message, isolatedMessage;
    const auto local = SofaReader::read(kemarSofa().data(), kemarSofa().size(), message);
    const auto isolated = IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), isolatedMessage);
    ASSERT_TRUE(local) << message;
    ASSERT_TRUE(isolated) << isolatedMessage;

    EXPECT_EQ(isolated->sampleRate, local->sampleRate);
    EXPECT_EQ(isolated->taps, local->taps);
    ASSERT_EQ(isolated->size(), 710);
    EXPECT_EQ(isolated->filters, local->filters);

    for (int i = 0; i < local->size(); ++i)
    {
        const auto &a = isolated->measurements[static_cast<size_t>(i)],
                   &b = local->measurements[static_cast<size_t>(i)];
        ASSERT_EQ(a.azimuth, b.azimuth);
        ASSERT_EQ(a.elevation, b.elevation);
        ASSERT_EQ(a.itdSeconds, b.itdSeconds);
    }

    expectNoChildrenLeft();
}

TEST(IsolatedSofaReader, RefusesWithTheReadersOwnMessage)
{
    const auto& kemar = kemarSofa();
    const std::string cases[] = {
        {},
        std::string(5000, 'x'),
        kemar.substr(0, kemar.size() / 2),
        flyvane::test::kemarAs("SimpleFreeFieldHRTF"),
        flyvane::test::kemarAs("GeneralFIR-E"),
    };

    for (const auto& bytes : cases)
    {
        std::string expected, message;
        ASSERT_FALSE(SofaReader::read(bytes.data(), bytes.size(), expected));
        EXPECT_FALSE(IsolatedSofaReader::read(bytes.data(), bytes.size(), message));
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(message.empty());
    }

    expectNoChildrenLeft();
}

TEST(IsolatedSofaReader, AFileThatCrashesTheParserLeavesTheCallerRunning)
{
    const auto& crash = sofaThatCrashesLibmysofa();
    ASSERT_EQ(crash.size(), 103u);

    std::string message;
    EXPECT_FALSE(IsolatedSofaReader::read(crash.data(), crash.size(), message));
    EXPECT_EQ(message, IsolatedSofaReader::crashedMessage);
    expectNoChildrenLeft();

    // And the next file reads as ever.
    EXPECT_TRUE(IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message)) << message;
}

int hostHandlerRan[2] = { -1, -1 };

void hostCrashHandler(int)
{
    const char ran = 1;
    [[maybe_unused]] const auto written = ::write(hostHandlerRan[1], &ran, 1);
    ::_exit(0);
}

// A host's own crash handler (a crash reporter, a session rescue) never runs for a crash in the
// child: it would report the host as crashed.
TEST(IsolatedSofaReader, AHostsCrashHandlerDoesNotRunForTheChild)
{
    ASSERT_EQ(::pipe2(hostHandlerRan, O_CLOEXEC | O_NONBLOCK), 0);
    struct sigaction handler
    {
    }, before {};
    handler.sa_handler = hostCrashHandler;
    ASSERT_EQ(::sigaction(SIGSEGV, &handler, &before), 0);

    const auto& crash = sofaThatCrashesLibmysofa();
    std::string message;
    EXPECT_FALSE(IsolatedSofaReader::read(crash.data(), crash.size(), message));
    EXPECT_EQ(message, IsolatedSofaReader::crashedMessage);

    char ran = 0;
    EXPECT_EQ(::read(hostHandlerRan[0], &ran, 1), -1);
    ::sigaction(SIGSEGV, &before, nullptr);
    ::close(hostHandlerRan[0]);
    ::close(hostHandlerRan[1]);
}

// What the isolation is for: parsed in the caller's own process, the same bytes kill it.
TEST(IsolatedSofaReaderDeathTest, TheSameFileParsedInProcessKillsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& crash = sofaThatCrashesLibmysofa();

    EXPECT_DEATH(
        {
            std::string message;
            SofaReader::read(crash.data(), crash.size(), message);
        },
        "");
}

// A bundle copied without its reader, or a reader that cannot be run, says what is missing.
TEST(IsolatedSofaReader, WithoutItsReaderAFileGivesAMessage)
{
    std::string message;
    EXPECT_FALSE(IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message,
                                          IsolatedSofaReader::defaultTimeout, nullptr,
                                          "/nonexistent/flyvane-sofa-reader"));
    EXPECT_EQ(message, IsolatedSofaReader::missingReaderMessage);
    expectNoChildrenLeft();
}

TEST(IsolatedSofaReader, AParserThatOverstaysIsKilled)
{
    std::string message;
    EXPECT_FALSE(
        IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message, std::chrono::milliseconds(1)));
    EXPECT_EQ(message, IsolatedSofaReader::timedOutMessage);
    expectNoChildrenLeft();
}

// A read that is no longer wanted (its instance is going) ends as soon as it is cancelled, from
// another thread, however long its reader would have taken; the reader is killed and collected.
TEST(IsolatedSofaReader, ACancelEndsAReadAtOnceAndLeavesNoProcess)
{
    Cancellation cancel;
    std::string message;
    std::optional<HrirTable> table;
    std::thread reading(
        [&]
        {
            table =
                IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message,
                                         IsolatedSofaReader::defaultTimeout, &cancel, FLYVANE_SOFA_READER_THAT_SLEEPS);
        });

    const auto started = test::waitForChildren(1);
    cancel.cancel();
    reading.join();

    EXPECT_TRUE(started) << "the reader never started";
    EXPECT_FALSE(table);
    EXPECT_EQ(message, IsolatedSofaReader::cancelledMessage);
    EXPECT_TRUE(test::noChildrenLeft());
}

// Two instances reading at once: each reader holds its standard streams and nothing else, not the
// other reader's pipe and not a descriptor the host left open across exec, and a third read
// finishes while both still run.
TEST(IsolatedSofaReader, ReadsAtOnceHoldOnlyTheirOwnStreams)
{
    int hosts[2];
    ASSERT_EQ(::pipe(hosts), 0);
    Cancellation stops[2];
    std::vector<std::thread> slow;

    for (auto& stop : stops)
    {
        slow.emplace_back(
            [&]
            {
                std::string message;
                IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message,
                                         IsolatedSofaReader::defaultTimeout, &stop, FLYVANE_SOFA_READER_THAT_SLEEPS);
            });
        test::waitForChildren(slow.size());
    }

    const auto readers = test::childProcesses();
    std::string message;
    const auto fast = IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message);
    const auto stillReading = test::childProcesses().size();
    std::vector<std::map<int, std::string>> open;

    for (const auto reader : readers)
        open.push_back(test::openDescriptors(reader));

    for (auto& stop : stops)
        stop.cancel();

    for (auto& thread : slow)
        thread.join();

    ::close(hosts[0]);
    ::close(hosts[1]);

    EXPECT_TRUE(fast) << message;
    EXPECT_EQ(stillReading, 2u);
    ASSERT_EQ(readers.size(), 2u);

    for (const auto& streams : open)
    {
        ASSERT_EQ(streams.size(), 3u) << "only its standard streams";
        EXPECT_EQ(streams.at(0).rfind("/memfd:flyvane-sofa", 0), 0u) << streams.at(0);
        EXPECT_EQ(streams.at(1).rfind("pipe:", 0), 0u) << streams.at(1);
        EXPECT_EQ(streams.at(2), "/dev/null");
    }

    EXPECT_NE(open[0].at(1), open[1].at(1)) << "each its own pipe";
    EXPECT_TRUE(test::noChildrenLeft());
}

// Another thread designing filters holds FFTW's planner lock now and then; starting a reader at
// such a moment must not leave it waiting on that lock.
TEST(IsolatedSofaReader, ReadsWhileAnotherThreadDesignsFilters)
{
    const auto table = HrtfSet::builtInTable();
    std::atomic<bool> done { false };
    std::thread designer(
        [&]
        {
            for (auto rate = 44100.0; !done; rate = rate < 96000.0 ? rate + 1000.0 : 44100.0)
            {
                std::string message;
                EXPECT_NE(HrtfSet::fromTable(table, rate, message), nullptr) << message;
            }
        });

    for (int i = 0; i < 3; ++i)
    {
        std::string message;
        EXPECT_TRUE(IsolatedSofaReader::read(kemarSofa().data(), kemarSofa().size(), message, std::chrono::seconds(30)))
            << message;
    }

    done = true;
    designer.join();
}
} // namespace

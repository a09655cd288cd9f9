// Reading a small file safely: what each kind of thing at the path gives, promptly.

#include "SafeFile.h"
#include "FreshFolder.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace
{
using flyvane::safeFile::Problem;

class SafeFileRead : public ::testing::Test
{
protected:
    // Deletes the whole fresh folder with everything the test made in it, so the links, pipe and
    // socket do not outlive the test.
    ~SafeFileRead() override
    {
        root.deleteRecursively();
    }

    std::string path(const char* name) const
    {
        return root.getChildFile(name).getFullPathName().toStdString();
    }

    void writeFile(const char* name, const std::string& bytes) const
    {
        const auto file = root.getChildFile(name);
        // An empty file is made with create(); any other content replaces the file's data in full.
        // The ASSERT only returns from this helper, not from the test.
        ASSERT_TRUE(bytes.empty() ? file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
    }

    juce::File root = flyvane::test::freshFolder("flyvane-safe-file");
};

// Each case sets a problem, its reason text and the byte count expected; only readable regular
// files within the limit give bytes, and every other case gives none.
TEST_F(SafeFileRead, EachKindOfPathGivesItsBytesOrItsReasonPromptly)
{
    constexpr std::size_t limit = 1024;
    writeFile("plain", "<x/>");
    writeFile("empty", "");
    // The limit is inclusive: exactly 1024 bytes read, 1025 give tooLarge and no bytes.
    writeFile("at limit", std::string(limit, 'a'));
    writeFile("over limit", std::string(limit + 1, 'a'));
    ASSERT_TRUE(root.getChildFile("plain").createSymbolicLink(root.getChildFile("link"), false));
    // A link with no target is still reported as a link, not as missing, so links are refused
    // whatever they point at.
    ASSERT_TRUE(root.getChildFile("nowhere").createSymbolicLink(root.getChildFile("dangling link"), false));
    ASSERT_TRUE(root.getChildFile("folder").createDirectory().wasOk());
    // Opening a FIFO for reading blocks until a writer appears, so this case checks the read does
    // not wait on one.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);

    const auto socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = path("socket");
    // sun_path is a fixed array; a long temporary path would not fit, so this is checked before
    // strcpy.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    struct Case
    {
        const char* name;
        Problem problem;
        const char* reason;
        std::size_t size;
    };
    // A path through a regular file as if it were a folder counts as missing.
    const Case cases[] = {
        { "plain", Problem::none, "", 4 },
        { "empty", Problem::none, "", 0 },
        { "at limit", Problem::none, "", limit },
        { "over limit", Problem::tooLarge, "is larger than 1 KiB", 0 },
        { "missing", Problem::missing, "does not exist", 0 },
        { "link", Problem::link, "is a link, not a file", 0 },
        { "dangling link", Problem::link, "is a link, not a file", 0 },
        { "folder", Problem::folder, "is a folder, not a file", 0 },
        { "pipe", Problem::notAFile, "is a pipe, not a file", 0 },
        { "socket", Problem::notAFile, "is not a file", 0 },
        { "plain/inside", Problem::missing, "does not exist", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        flyvane::test::Progress progress(std::string("test (reading ") + c.name + ")");
        // Each read runs under a 20-second watchdog on this progress, finished straight after the
        // read, so a read that hangs does not stall the suite.
        const flyvane::test::Watchdog watchdog({ &progress }, std::chrono::seconds(20));
        const auto contents = flyvane::safeFile::read(path(c.name), limit);
        progress.finish();

        EXPECT_EQ(contents.problem, c.problem);
        EXPECT_EQ(static_cast<bool>(contents), c.problem == Problem::none);
        EXPECT_EQ(contents.reason, c.reason);
        EXPECT_EQ(contents.bytes.size(), c.size);
    }

    EXPECT_EQ(flyvane::safeFile::read(path("plain"), limit).bytes, "<x/>");
    // The sentence puts the given name in quotes before the reason and ends it with a full stop.
    EXPECT_EQ(flyvane::safeFile::read(path("pipe"), limit).sentence("pipe"),
              "\xe2\x80\x9cpipe\xe2\x80\x9d is a pipe, not a file.");
    ::close(socketFd);
}

// Tests may run as root, whom permission bits do not stop: the unreadable file is tried by a child
// process that has given up root.
TEST_F(SafeFileRead, AFileWithoutReadPermissionCannotBeReadAndSaysWhy)
{
    writeFile("secret", "<x/>");
    ASSERT_EQ(::chmod(path("secret").c_str(), 0000), 0);
    // The folder must stay reachable by the child after it gives up root, so the failure comes
    // from the file's own bits.
    ASSERT_EQ(::chmod(root.getFullPathName().toRawUTF8(), 0755), 0);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto child = ::fork();
    ASSERT_GE(child, 0);

    if (child == 0)
    {
        ::close(pipeEnds[0]);
        // The group is dropped before the user, since a process no longer root cannot change its
        // group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const auto contents = flyvane::safeFile::read(path("secret"), 1024);
        [[maybe_unused]] const auto written = ::write(pipeEnds[1], contents.reason.data(), contents.reason.size());
        ::_exit(contents.problem == Problem::unreadable ? 0 : 1);
    }

    ::close(pipeEnds[1]);
    // Zeroed and read one byte short, so the reason is always NUL-terminated for EXPECT_STREQ.
    char buffer[256] = {};
    [[maybe_unused]] const auto length = ::read(pipeEnds[0], buffer, sizeof(buffer) - 1);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 3 marks a failed privilege drop, kept apart from 1, a read that gave some other
    // problem.
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(buffer, "cannot be read: Permission denied");
}
} // namespace

// A user's HRTF set from the path a project remembers: whatever is at the path, a set or a sentence
// that says why not, and the host process unharmed.

#include "UserHrtf.h"
#include "LowMemory.h"
#include "SofaFiles.h"
#include "SofaReaderProgram.h"
#include "hrtf/HrirDesign.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
using namespace flyvane;
namespace fs = std::filesystem;

// Each test gets its own temporary folder, removed with everything in it when the test ends.
class UserHrtfFiles : public ::testing::Test
{
protected:
    UserHrtfFiles()
    {
        // mkdtemp fills in the X's in place, so it is given the string's own writable buffer.
        auto pattern = (fs::temp_directory_path() / "flyvane-user-hrtf-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    ~UserHrtfFiles() override
    {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string path(const char* name) const
    {
        return (root / name).string();
    }

    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    fs::path root;
};

TEST_F(UserHrtfFiles, EachThingAtThePathGivesASetOrSaysWhy)
{
    const auto& kemar = test::kemarSofa();
    write("kemar.sofa", kemar);
    fs::create_symlink(path("kemar.sofa"), path("link.sofa"));
    fs::create_directory(path("folder.sofa"));
    ASSERT_EQ(::mkfifo(path("pipe.sofa").c_str(), 0644), 0);
    write("huge.sofa", "");
    // A file of 65 MB, one MB beyond the 64 MB limit stated in its expected message.
    fs::resize_file(path("huge.sofa"), (65u << 20)); // sparse: takes no disk
    write("empty.sofa", "");
    write("text.sofa", "<?xml version=\"1.0\"?>\n");
    write("half.sofa", kemar.substr(0, kemar.size() / 2));
    write("head.sofa", kemar.substr(0, 2000));
    write("crash.sofa", test::sofaThatCrashesLibmysofa());
    // The same data stored under a different SOFA convention name.
    write("transfer functions.sofa", test::kemarAs("SimpleFreeFieldHRTF"));

    const std::pair<const char*, const char*> cases[] = {
        { "kemar.sofa", "" },
        { "missing.sofa", "\xe2\x80\x9cmissing.sofa\xe2\x80\x9d does not exist." },
        { "link.sofa", "\xe2\x80\x9clink.sofa\xe2\x80\x9d is a link, not a file." },
        { "folder.sofa", "\xe2\x80\x9c"
                         "folder.sofa\xe2\x80\x9d is a folder, not a file." },
        { "pipe.sofa", "\xe2\x80\x9cpipe.sofa\xe2\x80\x9d is a pipe, not a file." },
        { "huge.sofa", "\xe2\x80\x9chuge.sofa\xe2\x80\x9d is larger than 64 MB." },
        { "empty.sofa", "\xe2\x80\x9c"
                        "empty.sofa\xe2\x80\x9d: the file is not a SOFA file." },
        { "text.sofa", "\xe2\x80\x9ctext.sofa\xe2\x80\x9d: the file is not a SOFA file." },
        { "half.sofa", "\xe2\x80\x9chalf.sofa\xe2\x80\x9d: the SOFA file is cut short or damaged." },
        { "head.sofa", "\xe2\x80\x9chead.sofa\xe2\x80\x9d: the SOFA file is cut short or damaged." },
        { "crash.sofa", "\xe2\x80\x9c"
                        "crash.sofa\xe2\x80\x9d: the file could not be read: the SOFA reader failed on it." },
        { "transfer functions.sofa", "\xe2\x80\x9ctransfer functions.sofa\xe2\x80\x9d: the SOFA file holds "
                                     "\"SimpleFreeFieldHRTF\" data, not an HRTF set (SimpleFreeFieldHRIR)." },
    };

    for (const auto& [name, problem] : cases)
    {
        const UserHrtf user(path(name));
        // An empty expected problem marks the only case that should load.
        EXPECT_EQ(user.loaded(), *problem == '\0') << name;
        EXPECT_EQ(user.problem(), problem) << name;
        EXPECT_EQ(user.path(), path(name));

        std::string message;
        // Asking a file that did not load for a set must return null and report the same problem
        // through message.
        const auto set = user.setAt(48000.0, message);
        EXPECT_EQ(set != nullptr, user.loaded()) << name;
        // The loaded set has 710 directions.
        EXPECT_EQ(set ? set->numDirections() : 0, user.loaded() ? 710 : 0) << name;

        if (!set)
            EXPECT_EQ(message, problem) << name;
    }
}

TEST_F(UserHrtfFiles, OneReadGivesTheSetAtEveryRate)
{
    write("kemar.sofa", test::kemarSofa());
    const UserHrtf user(path("kemar.sofa"));
    ASSERT_TRUE(user.loaded()) << user.problem();

    // The file goes; the table read from it stays.
    fs::remove(path("kemar.sofa"));

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::string message;
        const auto set = user.setAt(rate, message);
        ASSERT_NE(set, nullptr) << message;
        EXPECT_EQ(set->sampleRate(), rate);
        EXPECT_EQ(set->numDirections(), 710);
        // The number of taps depends on the rate and matches HrirDesign's value for each rate.
        EXPECT_EQ(set->taps(), HrirDesign::tapsAt(rate)) << rate;
    }

    std::string message;
    // A rate of 0 yields no set, and the message names the file.
    EXPECT_EQ(user.setAt(0.0, message), nullptr);
    EXPECT_EQ(message, "\xe2\x80\x9ckemar.sofa\xe2\x80\x9d: the HRTF set or the sample rate is invalid.");
}
// On a machine short of memory, a reader's reply of the largest size a set may have cannot be held:
// the file gives a message, as any file that cannot be used does.
TEST(UserHrtfDeathTest, NoMemoryForTheSetGivesAMessage)
{
#if FLYVANE_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer needs more address space than this test leaves";
#endif
    // The threadsafe style starts the child afresh instead of forking the current process, so it
    // avoids inheriting the test runner's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Kept outside the fixture's folder because this test does not use the fixture.
    const auto file = fs::temp_directory_path() / "flyvane-user-hrtf-memory.sofa";
    std::ofstream(file, std::ios::binary) << test::kemarSofa();

    // In the child, the reader that sends the largest reply is chosen and memory is limited to 96
    // MB. Exit code 2 means the limit could not be set, 0 means the expected message appeared, and
    // 1 covers any other outcome.
    EXPECT_EXIT(
        {
            SofaReaderProgram::use(FLYVANE_SOFA_READER_WITH_A_HUGE_REPLY);

            if (!test::leaveOnly(96u << 20))
                std::_Exit(2);

            const UserHrtf user(file.string());
            std::_Exit(!user.loaded() && user.problem().find("not enough memory") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Deleted by the parent after the child has finished with it.
    fs::remove(file);
}
} // namespace

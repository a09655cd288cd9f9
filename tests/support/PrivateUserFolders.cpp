// Gives every test program user folders of its own ($XDG_DATA_HOME and $XDG_CONFIG_HOME in a fresh
// folder under /tmp, removed at exit), set before main runs. No test then reads or changes the
// presets and window settings of the user running the tests, or of a test running beside it; a
// test that wants other folders sets them itself.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
class PrivateUserFolders
{
public:
    PrivateUserFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "flyvane-test-user-XXXXXX").string();

        if (::mkdtemp(pattern.data()) == nullptr)
            return;

        root = pattern;
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }

    ~PrivateUserFolders()
    {
        std::error_code ignored;

        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

private:
    std::filesystem::path root;
};

const PrivateUserFolders folders;
} // namespace

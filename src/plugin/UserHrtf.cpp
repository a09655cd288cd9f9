/*
 * Reads a user's SOFA file once, in the constructor, through safeFile and then the isolated
 * reader, and keeps either the table or a sentence that names the file and its problem. setAt
 * builds a set at a sample rate from the kept table, or hands back that sentence. sharedSetAt gets
 * a set through sets_, with setAt as the way to make it. Every message to the user starts with the
 * file's bare name in quotes.
 */
#include "UserHrtf.h"

#include "SafeFile.h"
#include "hrtf/SofaReader.h"

#include <cctype>
#include <new>

namespace flyvane
{
namespace
{
std::string fileName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string quoted(const std::string& path)
{
    // Wraps the file's name, without its folders, in the quote marks that every message here uses.
    return "\xe2\x80\x9c" + fileName(path) + "\xe2\x80\x9d";
}

// "The SOFA file is cut short." read on after the file's name: "“x.sofa”: the SOFA file is ...".
std::string continued(std::string sentence)
{
    if (!sentence.empty())
        sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

std::string problemOf(const safeFile::Contents& contents, const std::string& path)
{
    if (contents.problem == safeFile::Problem::tooLarge)
        return quoted(path) + " is larger than " + std::to_string(SofaReader::maxBytes >> 20) + " MB.";

    return contents.sentence(fileName(path));
}
} // namespace

UserHrtf::UserHrtf(std::string path, const Cancellation* cancel, std::chrono::milliseconds timeout)
    : path_(std::move(path))
{
    // A host short of memory gets a sentence, as for any file that cannot be used.
    try
    {
        const auto contents = safeFile::read(path_, SofaReader::maxBytes);

        if (!contents)
        {
            problem_ = problemOf(contents, path_);
            return;
        }

        std::string message;
        table_ = IsolatedSofaReader::read(contents.bytes.data(), contents.bytes.size(), message, timeout, cancel);

        if (!table_)
            problem_ = quoted(path_) + ": " + continued(message);
    }
    catch (const std::bad_alloc&)
    {
        // Resetting drops a table that may already be assigned when building the sentence throws,
        // so that loaded() and problem() agree.
        table_.reset();
        problem_ = quoted(path_) + ": " + continued(IsolatedSofaReader::outOfMemoryMessage);
    }
}

std::unique_ptr<HrtfSet> UserHrtf::setAt(double sampleRate, std::string& message) const
{
    if (!table_)
    {
        message = problem_;
        return nullptr;
    }

    try
    {
        auto set = HrtfSet::fromTable(*table_, sampleRate, message);

        if (set == nullptr)
            message = quoted(path_) + ": " + continued(message);

        return set;
    }
    catch (const std::bad_alloc&)
    {
        message = quoted(path_) + ": " + continued(IsolatedSofaReader::outOfMemoryMessage);
        return nullptr;
    }
}
std::shared_ptr<const HrtfSet> UserHrtf::sharedSetAt(double sampleRate, std::string& message) const
{
    return sets_.at(sampleRate, [&] { return setAt(sampleRate, message); });
}
} // namespace flyvane

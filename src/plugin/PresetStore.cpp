#include "PresetStore.h"

#include "FactoryPresets.h"
#include "SafeFile.h"
#include "UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace flyvane
{
namespace
{
const juce::Identifier presetKey("preset"), versionKey("version");

// A file name may take 255 bytes; the extension and room to spare come off that.
constexpr int maxNameBytes = 240;

// Lists stay usable however crowded the folder gets.
constexpr int maxListed = 1000;

juce::String quoted(const juce::String& name)
{
    return juce::String::fromUTF8("\xe2\x80\x9c") + name + juce::String::fromUTF8("\xe2\x80\x9d");
}

juce::String systemError()
{
    return juce::String::fromUTF8(std::strerror(errno));
}

// Names in their natural order; names differing only in case keep one order between them.
bool listedBefore(const juce::String& a, const juce::String& b)
{
    const auto natural = a.compareNatural(b);
    return natural != 0 ? natural < 0 : a.compare(b) < 0;
}

bool isControlCharacter(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// Writes every byte or reports why not.
bool writeAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();)
    {
        const auto written = ::write(fd, bytes.data() + done, bytes.size() - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        done += static_cast<std::size_t>(written);
    }

    return true;
}

// Gives the file at from the name to, unless something has that name already (EEXIST). Some file
// systems take no RENAME_NOREPLACE; a hard link, which fails the same way, does the same there.
int placeNew(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;

    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;

    ::unlink(from.c_str());
    return 0;
}
} // namespace

juce::File PresetStore::defaultFolder()
{
    return userFolders::dataHome().getChildFile("Flyvane").getChildFile("Presets");
}

PresetStore::PresetStore(juce::File folderToUse) : folder(std::move(folderToUse)) {}

const juce::File& PresetStore::getFolder() const
{
    return folder;
}

juce::Result PresetStore::checkFileName(const juce::String& name)
{
    using Fail = juce::Result;

    if (name.trim().isEmpty())
        return Fail::fail("A preset needs a name.");

    if (name.length() > maxNameLength)
        return Fail::fail("A preset name can have at most " + juce::String(maxNameLength) + " characters.");

    if (static_cast<int>(name.getNumBytesAsUTF8()) > maxNameBytes)
        return Fail::fail("This preset name is too long for a file name.");

    if (name.containsAnyOf("/\\"))
        return Fail::fail("A preset name cannot contain / or \\.");

    if (name.startsWithChar('.'))
        return Fail::fail("A preset name cannot start with a dot.");

    for (auto c = name.getCharPointer(); !c.isEmpty(); ++c)
        if (isControlCharacter(*c))
            return Fail::fail("A preset name cannot contain control characters.");

    if (name != name.trim())
        return Fail::fail("A preset name cannot start or end with a space.");

    return juce::Result::ok();
}

juce::Result PresetStore::checkName(const juce::String& name)
{
    if (const auto checked = checkFileName(name); checked.failed())
        return checked;

    for (const auto& preset : factoryPresets())
        if (sameName(name, preset.name))
            return juce::Result::fail(quoted(name) + " is the name of a factory preset.");

    return juce::Result::ok();
}

bool PresetStore::sameName(const juce::String& a, const juce::String& b)
{
    return a.equalsIgnoreCase(b);
}

// A file of the folder holds a user's preset of this name. A factory preset's exact name means the
// factory preset; one in another case may name a file saved before such names were refused.
bool PresetStore::isStoredName(const juce::String& name)
{
    return checkFileName(name).wasOk() && findFactoryPreset(name.toStdString()) < 0;
}

// The folder's entries that can be presets, in the order of the list.
std::vector<PresetStore::StoredFile> PresetStore::storedFiles() const
{
    std::vector<StoredFile> files;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // The extension counts as written: file names are case-sensitive here.
            const auto fileName = entry.getFile().getFileName();
            const auto name = fileName.dropLastCharacters(static_cast<int>(std::strlen(fileExtension)));

            if (fileName.endsWith(fileExtension) && isStoredName(name))
                files.push_back({ name, entry.isDirectory() });
        }

    std::sort(files.begin(), files.end(),
              [](const StoredFile& a, const StoredFile& b) { return listedBefore(a.name, b.name); });
    return files;
}

// The name of the user's preset that a name finds, or nothing.
juce::String PresetStore::storedName(const juce::String& name) const
{
    if (!isStoredName(name))
        return {};

    // An entry of exactly this name, whatever it is: a link or a pipe is found, and then refused.
    struct stat status
    {
    };
    if (::lstat(fileFor(name).getFullPathName().toRawUTF8(), &status) == 0)
        return name;

    return storedNameIgnoringCase(name);
}

juce::String PresetStore::storedNameIgnoringCase(const juce::String& name) const
{
    for (const auto& stored : storedFiles())
        if (sameName(stored.name, name))
            return stored.name;

    return {};
}

PresetStore::Found PresetStore::find(const juce::String& name) const
{
    if (const auto index = findFactoryPreset(name.toStdString()); index >= 0)
        return { index, {} };

    if (const auto exact = storedName(name); exact == name && exact.isNotEmpty())
        return { -1, exact };

    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (sameName(name, presets[i].name))
            return { static_cast<int>(i), {} };

    return { -1, checkFileName(name).wasOk() ? storedNameIgnoringCase(name) : juce::String() };
}

juce::File PresetStore::fileFor(const juce::String& name) const
{
    // Not getChildFile: it reads a leading ~ as a home folder, and a checked name has no separator.
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + name + fileExtension);
}

std::vector<PresetStore::Entry> PresetStore::list() const
{
    std::vector<Entry> entries;

    for (const auto& stored : storedFiles())
        if (!stored.isFolder && entries.size() < static_cast<std::size_t>(maxListed))
            entries.push_back({ stored.name, {} });

    for (auto& entry : entries)
        entry.problem = read(fileFor(entry.name), entry.name).problem;

    return entries;
}

bool PresetStore::exists(const juce::String& name) const
{
    return storedName(name).isNotEmpty();
}

PresetStore::Loaded PresetStore::load(const juce::String& name) const
{
    if (findFactoryPreset(name.toStdString()) >= 0)
        return { std::nullopt, quoted(name) + " is the name of a factory preset.", {} };

    if (const auto checked = checkFileName(name); checked.failed())
        return { std::nullopt, checked.getErrorMessage(), {} };

    const auto stored = storedName(name);

    if (stored.isEmpty())
        return { std::nullopt, "There is no preset " + quoted(name) + ".", {} };

    return read(fileFor(stored), stored);
}

PresetStore::Loaded PresetStore::read(const juce::File& file, const juce::String& name) const
{
    const auto refuse = [&name](const juce::String& why) { return Loaded { std::nullopt, quoted(name) + why, name }; };
    const auto contents = safeFile::read(file.getFullPathName().toStdString(), static_cast<std::size_t>(maxFileSize));

    switch (contents.problem)
    {
    case safeFile::Problem::none:
        break;
    case safeFile::Problem::missing:
        return { std::nullopt, "There is no preset " + quoted(name) + ".", {} };
    case safeFile::Problem::link: // a link could lead anywhere; only the folder's own files are presets
        return refuse(" is a link, not a preset file.");
    case safeFile::Problem::folder:
        return refuse(" is a folder, not a preset file.");
    case safeFile::Problem::tooLarge:
        return refuse(" is too large to be a preset.");
    case safeFile::Problem::notAFile:
    case safeFile::Problem::unreadable:
        return refuse(" " + juce::String::fromUTF8(contents.reason.c_str()) + ".");
    }

    if (contents.bytes.empty())
        return refuse(" is empty.");

    auto state = readStateText(contents.bytes);

    if (!state)
        return refuse(" is damaged or not a Flyvane preset.");

    if (static_cast<int>(state->tree.getProperty(versionKey, formatVersion)) > formatVersion)
        return refuse(" was saved by a newer version of Flyvane.");

    return { std::move(state), {}, name };
}

juce::String PresetStore::fileText(const juce::String& name, const juce::ValueTree& state)
{
    auto tree = state.createCopy();
    tree.removeProperty(presetKey, nullptr);
    tree.removeProperty(versionKey, nullptr);
    tree.setProperty(presetKey, name, nullptr);
    tree.setProperty(versionKey, formatVersion, nullptr);

    const auto xml = tree.createXml();
    auto format = juce::XmlElement::TextFormat();
    format.newLineChars = "\n";
    format.lineWrapLength = 120;
    return xml->toString(format);
}

juce::Result PresetStore::makeFolder() const
{
    if (folder.isDirectory())
        return juce::Result::ok();

    if (const auto made = folder.createDirectory(); made.failed() || !folder.isDirectory())
        return juce::Result::fail("Cannot create the preset folder " + folder.getFullPathName() +
                                  (made.failed() ? ": " + made.getErrorMessage() : juce::String(".")));

    return juce::Result::ok();
}

juce::Result PresetStore::save(const juce::String& name, const juce::ValueTree& state, bool replace) const
{
    if (const auto checked = checkName(name); checked.failed())
        return checked;

    if (const auto made = makeFolder(); made.failed())
        return made;

    // The preset this name answers to now, perhaps in another case.
    const auto existing = storedName(name);

    if (!replace && existing.isNotEmpty())
        return juce::Result::fail("A preset named " + quoted(existing) + " exists already.");

    if (const auto written = write(name, state, replace); written.failed())
        return written;

    return existing.isNotEmpty() ? removeReplaced(existing, name) : juce::Result::ok();
}

juce::Result PresetStore::write(const juce::String& name, const juce::ValueTree& state, bool replace) const
{
    const auto target = fileFor(name);

    if (target.isDirectory())
        return juce::Result::fail(quoted(name) + " is a folder in " + folder.getFullPathName() + ".");

    return writeAtomically(target, fileText(name, state).toStdString(), replace);
}

// The new file is made in the folder itself and only then given the preset's name. Renaming it over
// the target replaces the target's own entry: a link of that name is replaced, not followed.
// Without replacing, the name is taken in one step that fails when anything has it, so of two saves
// racing for a new name one alone succeeds.
juce::Result PresetStore::writeAtomically(const juce::File& target, const std::string& bytes, bool replace) const
{
    auto pattern = folder.getChildFile(".flyvane-save-XXXXXX").getFullPathName().toStdString();
    const auto fd = ::mkostemp(pattern.data(), O_CLOEXEC);

    if (fd < 0)
        return juce::Result::fail("Cannot save in the preset folder " + folder.getFullPathName() + ": " +
                                  systemError());

    const auto name = target.getFileNameWithoutExtension();
    const auto failWith = [&](const juce::String& why)
    {
        ::unlink(pattern.c_str());
        return juce::Result::fail("Cannot save " + quoted(name) + ": " + why);
    };

    const auto written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const auto writeError = systemError();

    if (::close(fd) != 0 || !written)
        return failWith(written ? systemError() : writeError);

    const auto path = target.getFullPathName().toStdString();

    if ((replace ? std::rename(pattern.c_str(), path.c_str()) : placeNew(pattern, path)) != 0)
    {
        if (!replace && errno == EEXIST)
        {
            ::unlink(pattern.c_str());
            return juce::Result::fail("A preset named " + quoted(name) + " exists already.");
        }

        return failWith(systemError());
    }

    // The rename itself reaches the disk with the folder.
    if (const auto dir = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }

    return juce::Result::ok();
}

// After a save or rename under newName has replaced the preset that was oldName (the same name in
// another case, or the name itself), the old file goes, unless it is the new one: on a file system
// that ignores case the two names are one file.
juce::Result PresetStore::removeReplaced(const juce::String& oldName, const juce::String& newName) const
{
    if (oldName == newName)
        return juce::Result::ok();

    const auto oldPath = fileFor(oldName).getFullPathName();
    struct stat oldStatus
    {
    }, newStatus {};

    if (::lstat(oldPath.toRawUTF8(), &oldStatus) != 0)
        return juce::Result::ok();

    if (::lstat(fileFor(newName).getFullPathName().toRawUTF8(), &newStatus) == 0 &&
        oldStatus.st_dev == newStatus.st_dev && oldStatus.st_ino == newStatus.st_ino)
        return juce::Result::ok();

    if (::unlink(oldPath.toRawUTF8()) != 0)
        return juce::Result::fail("Cannot delete " + quoted(oldName) + ": " + systemError());

    return juce::Result::ok();
}

juce::Result PresetStore::remove(const juce::String& name) const
{
    if (findFactoryPreset(name.toStdString()) >= 0)
        return juce::Result::fail(quoted(name) + " is the name of a factory preset.");

    if (const auto checked = checkFileName(name); checked.failed())
        return checked;

    const auto stored = storedName(name);

    if (stored.isEmpty())
        return juce::Result::fail("There is no preset " + quoted(name) + ".");

    const auto file = fileFor(stored);

    if (file.isDirectory() && !file.isSymbolicLink())
        return juce::Result::fail(quoted(stored) + " is a folder, not a preset file.");

    if (::unlink(file.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail("Cannot delete " + quoted(stored) + ": " + systemError());

    return juce::Result::ok();
}

juce::Result PresetStore::rename(const juce::String& from, const juce::String& to, bool replace) const
{
    if (const auto checked = checkName(to); checked.failed())
        return checked;

    const auto loaded = load(from);

    if (!loaded.state)
        return juce::Result::fail(loaded.problem);

    if (loaded.name == to)
        return juce::Result::ok();

    // Another case of the same name: the preset itself is replaced.
    if (sameName(loaded.name, to))
    {
        if (const auto written = write(to, loaded.state->tree, true); written.failed())
            return written;

        return removeReplaced(loaded.name, to);
    }

    if (const auto saved = save(to, loaded.state->tree, replace); saved.failed())
        return saved;

    return removeReplaced(loaded.name, to);
}
} // namespace flyvane

#include "PresetStore.h"

#include "FactoryPresets.h"
#include "UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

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

juce::Result PresetStore::checkName(const juce::String& name)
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

    if (findFactoryPreset(name.toStdString()) >= 0)
        return Fail::fail(quoted(name) + " is the name of a factory preset.");

    return juce::Result::ok();
}

juce::File PresetStore::fileFor(const juce::String& name) const
{
    // Not getChildFile: it reads a leading ~ as a home folder, and a checked name has no separator.
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + name + fileExtension);
}

std::vector<PresetStore::Entry> PresetStore::list() const
{
    std::vector<Entry> entries;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        {
            // The extension counts as written: file names are case-sensitive here.
            const auto fileName = entry.getFile().getFileName();
            const auto name = fileName.dropLastCharacters(static_cast<int>(std::strlen(fileExtension)));

            if (fileName.endsWith(fileExtension) && !entry.isDirectory() && checkName(name).wasOk())
                entries.push_back({ name, {} });
        }

    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name.compareNatural(b.name) < 0; });

    if (entries.size() > static_cast<std::size_t>(maxListed))
        entries.resize(static_cast<std::size_t>(maxListed));

    for (auto& entry : entries)
        entry.problem = read(fileFor(entry.name), entry.name).problem;

    return entries;
}

bool PresetStore::exists(const juce::String& name) const
{
    const auto file = fileFor(name);
    return checkName(name).wasOk() && (file.exists() || file.isSymbolicLink());
}

PresetStore::Loaded PresetStore::load(const juce::String& name) const
{
    if (const auto checked = checkName(name); checked.failed())
        return { std::nullopt, checked.getErrorMessage() };

    return read(fileFor(name), name);
}

PresetStore::Loaded PresetStore::read(const juce::File& file, const juce::String& name) const
{
    const auto refuse = [&name](const juce::String& why) { return Loaded { std::nullopt, quoted(name) + why }; };

    // A link could lead anywhere; only the folder's own files are presets.
    if (file.isSymbolicLink())
        return refuse(" is a link, not a preset file.");

    if (file.isDirectory())
        return refuse(" is a folder, not a preset file.");

    if (!file.existsAsFile())
        return { std::nullopt, "There is no preset " + quoted(name) + "." };

    if (file.getSize() > maxFileSize)
        return refuse(" is too large to be a preset.");

    juce::FileInputStream in(file);

    if (in.failedToOpen())
        return refuse(" cannot be read: " + in.getStatus().getErrorMessage());

    // The size checked above may change before the file is read.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, maxFileSize + 1);

    if (bytes.getSize() > static_cast<std::size_t>(maxFileSize))
        return refuse(" is too large to be a preset.");

    if (bytes.isEmpty())
        return refuse(" is empty.");

    auto state = readStateText(std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));

    if (!state)
        return refuse(" is damaged or not a Flyvane preset.");

    if (static_cast<int>(state->tree.getProperty(versionKey, formatVersion)) > formatVersion)
        return refuse(" was saved by a newer version of Flyvane.");

    return { std::move(state), {} };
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

    const auto target = fileFor(name);

    if (target.isDirectory())
        return juce::Result::fail(quoted(name) + " is a folder in " + folder.getFullPathName() + ".");

    if (!replace && (target.exists() || target.isSymbolicLink()))
        return juce::Result::fail("A preset named " + quoted(name) + " exists already.");

    return writeAtomically(target, fileText(name, state).toStdString());
}

// The new file is made in the folder itself, so renaming it over the target replaces the target's
// own entry: a link of that name is replaced, not followed.
juce::Result PresetStore::writeAtomically(const juce::File& target, const std::string& bytes) const
{
    auto pattern = folder.getChildFile(".flyvane-save-XXXXXX").getFullPathName().toStdString();
    const auto fd = ::mkstemp(pattern.data());

    if (fd < 0)
        return juce::Result::fail("Cannot save in the preset folder " + folder.getFullPathName() + ": " +
                                  systemError());

    const auto failWith = [&](const juce::String& why)
    {
        ::unlink(pattern.c_str());
        return juce::Result::fail("Cannot save " + quoted(target.getFileNameWithoutExtension()) + ": " + why);
    };

    const auto written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const auto writeError = systemError();

    if (::close(fd) != 0 || !written)
        return failWith(written ? systemError() : writeError);

    if (std::rename(pattern.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        return failWith(systemError());

    // The rename itself reaches the disk with the folder.
    if (const auto dir = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY); dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }

    return juce::Result::ok();
}

juce::Result PresetStore::remove(const juce::String& name) const
{
    if (const auto checked = checkName(name); checked.failed())
        return checked;

    const auto file = fileFor(name);

    if (!file.exists() && !file.isSymbolicLink())
        return juce::Result::fail("There is no preset " + quoted(name) + ".");

    if (file.isDirectory() && !file.isSymbolicLink())
        return juce::Result::fail(quoted(name) + " is a folder, not a preset file.");

    if (::unlink(file.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail("Cannot delete " + quoted(name) + ": " + systemError());

    return juce::Result::ok();
}

juce::Result PresetStore::rename(const juce::String& from, const juce::String& to, bool replace) const
{
    if (const auto checked = checkName(to); checked.failed())
        return checked;

    const auto loaded = load(from);

    if (!loaded.state)
        return juce::Result::fail(loaded.problem);

    if (from == to)
        return juce::Result::ok();

    if (const auto saved = save(to, loaded.state->tree, replace); saved.failed())
        return saved;

    return remove(from);
}
} // namespace flyvane

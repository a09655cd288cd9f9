// The user's presets on disk, without a window: saving, loading, renaming, replacing, deleting, and
// what every kind of bad name and bad file gives.

#include "PresetStore.h"
#include "FactoryPresets.h"
#include "FreshFolder.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "PresetValues.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace
{
using flyvane::PresetStore;

// A parameter tree as a saved state holds it, with a few values.
juce::ValueTree someState(float angle)
{
    // Builds a state with the shape saved files hold: a PARAMETERS root with one PARAM child per
    // parameter, each holding an id and a value. Only angle varies between calls, so tests tell
    // presets apart by their angle.
    juce::ValueTree tree("PARAMETERS");
    for (const auto& [id, value] : { std::pair<const char*, float> { "angle", angle }, { "vol", 12.5f } })
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        child.setProperty("value", value, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}

juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    // Not recursive, but lists folders as well as files, so a leftover temporary file or stray
    // folder shows up in comparisons.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    // Sorts case-sensitively, so expected lists are in byte order; for example, "Mine.flyvane"
    // comes before "Old Default.flyvane".
    names.sort(false);
    return names;
}

class Presets : public ::testing::Test
{
protected:
    // Deletes the whole fresh folder after each test, along with any presets, links and pipes left
    // in it.
    ~Presets() override
    {
        root.deleteRecursively();
    }

    float angleOf(const juce::String& name) const
    {
        // Returns the loaded angle, or -1 when the load fails; a failed load is also recorded as a
        // test failure showing the store's problem text.
        const auto loaded = store.load(name);
        EXPECT_TRUE(loaded.state) << loaded.problem;
        return loaded.state ? static_cast<float>(*loaded.state->values.at("angle")) : -1.0f;
    }

    // Declared before the store, so root exists when the store is pointed at its Presets child, a
    // folder that does not exist yet.
    juce::File root = flyvane::test::freshFolder("flyvane-presets");
    PresetStore store { root.getChildFile("Presets") };
};

TEST_F(Presets, ASavedPresetRestoresExactlyAndReadsAsPlainXml)
{
    // Only this test builds processors, so only it starts JUCE's GUI support.
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor source;
    // Off every default, off the sliders' grids where a parameter has one, fly held down.
    const flyvane::test::PlainValues values { { angleID, 271.0f },   { speedBpmID, 17.0f }, { speedFreeID, 3333.0f },
                                              { speedSyncID, 0.0f }, { volID, 12.34f },     { pitchID, 99.99f },
                                              { verbID, 0.01f },     { inputID, -11.5f },   { mixID, 42.42f },
                                              { outputID, 3.21f },   { startID, 2.0f },     { flyID, 1.0f } };
    flyvane::test::setParameters(source, values);

    // Constructing the store creates nothing on disk.
    ASSERT_FALSE(store.getFolder().exists()) << "made when first needed";
    const auto saved = store.save("Night Jet", source.presetState(), false);
    ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();

    FlyvaneAudioProcessor target;
    auto loaded = store.load("Night Jet");
    ASSERT_TRUE(loaded.state) << loaded.problem;
    target.loadUserPreset("Night Jet", std::move(*loaded.state));

    auto expected = flyvane::test::parameterValues(source);
    // The file holds fly as 0.0 (checked below), so the restored processor has fly at 0 even
    // though the source held it at 1.
    expected[flyID] = 0.0f;
    EXPECT_EQ(flyvane::test::parameterValues(target), expected);
    EXPECT_EQ(target.programs.currentPreset.get().name, "Night Jet");

    // A file a person can read: the name, the format version and every parameter, one per line.
    const auto text = store.getFolder().getChildFile("Night Jet.flyvane").loadFileAsString();
    // Trimming drops the final newline, so fromLines gives no empty last line, and lines[0] is the
    // XML declaration.
    const auto lines = juce::StringArray::fromLines(text.trim());
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_TRUE(text.contains("<PARAMETERS preset=\"Night Jet\" version=\"1\">")) << text;
    for (const auto& id : flyvane::parameterIDs())
    {
        const auto line =
            std::find_if(lines.begin(), lines.end(),
                         [&id](const juce::String& l) { return l.startsWith("  <PARAM id=\"" + id + "\" value=\""); });
        EXPECT_NE(line, lines.end()) << id << "\n" << text;
    }
    // Lines end in a bare newline only.
    EXPECT_FALSE(text.contains("\r"));
    EXPECT_TRUE(text.contains("<PARAM id=\"fly\" value=\"0.0\"/>")) << text;

    // And nothing but the preset is left in the folder.
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray { "Night Jet.flyvane" });
}

TEST_F(Presets, RenameAndReplaceWorkAndAskBeforeReplacing)
{
    ASSERT_TRUE(store.save("Alpha", someState(10.0f), false).wasOk());
    ASSERT_TRUE(store.save("Beta", someState(20.0f), false).wasOk());

    // Without permission to replace, saving to a taken name fails and leaves the old file, with
    // angle 10, untouched.
    const auto refused = store.save("Alpha", someState(30.0f), false);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.getErrorMessage().contains("exists already")) << refused.getErrorMessage();
    EXPECT_FLOAT_EQ(angleOf("Alpha"), 10.0f);

    ASSERT_TRUE(store.save("Alpha", someState(30.0f), true).wasOk());
    EXPECT_FLOAT_EQ(angleOf("Alpha"), 30.0f);

    // Renaming also rewrites the preset attribute inside the file, not only the file name.
    ASSERT_TRUE(store.rename("Alpha", "Gamma", false).wasOk());
    EXPECT_FALSE(store.exists("Alpha"));
    EXPECT_FLOAT_EQ(angleOf("Gamma"), 30.0f);
    EXPECT_TRUE(store.getFolder().getChildFile("Gamma.flyvane").loadFileAsString().contains("preset=\"Gamma\""));

    // Renaming onto an existing preset follows the same rule as saving: refused without replace,
    // and with replace the target takes the renamed preset's content (angle 30).
    EXPECT_TRUE(store.rename("Gamma", "Beta", false).failed());
    EXPECT_FLOAT_EQ(angleOf("Beta"), 20.0f);
    ASSERT_TRUE(store.rename("Gamma", "Beta", true).wasOk());
    EXPECT_FLOAT_EQ(angleOf("Beta"), 30.0f);

    ASSERT_TRUE(store.remove("Beta").wasOk());
    EXPECT_TRUE(store.list().empty());
    // A second removal of the same name reports that there is no such preset.
    EXPECT_TRUE(store.remove("Beta").getErrorMessage().contains("There is no preset"));
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray());
}

TEST_F(Presets, EachKindOfBadFileGivesItsMessageAndNoState)
{
    // The good file is the source for the Huge, Cut Short and Newer cases below.
    ASSERT_TRUE(store.save("Good", someState(10.0f), false).wasOk());
    const auto folder = store.getFolder();
    const auto good = folder.getChildFile("Good.flyvane").loadFileAsString();

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case pairs a file's bytes with the message expected for it. Huge is a valid file padded
    // with 70000 spaces; Spaces is whitespace only, which counts as damaged rather than empty;
    // Newer differs from a good file only in its version attribute, 2 in place of 1.
    const Case cases[] = {
        { "Empty", "", "is empty." },
        { "Huge", good.toStdString() + std::string(70000, ' '), "is too large to be a preset." },
        { "Cut Short", good.substring(0, good.length() / 2).toStdString(), "is damaged or not a Flyvane preset." },
        { "Garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "is damaged or not a Flyvane preset." },
        { "Foreign XML", "<?xml version=\"1.0\"?><svg><PARAM id=\"angle\" value=\"3\"/></svg>",
          "is damaged or not a Flyvane preset." },
        { "Json", "{ \"angle\": 200 }", "is damaged or not a Flyvane preset." },
        { "Spaces", "   \n\n  ", "is damaged or not a Flyvane preset." },
        { "Newer", good.replace("version=\"1\"", "version=\"2\"").toStdString(), "was saved by a newer version" },
    };

    // (replaceWithData deletes a file it is given no bytes for.)
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile(juce::String(c.name) + ".flyvane");
        ASSERT_TRUE(c.bytes.empty() ? file.create().wasOk() : file.replaceWithData(c.bytes.data(), c.bytes.size()));
    }

    // A link leads out of the folder; a folder is no file.
    const auto outside = root.getChildFile("outside.flyvane");
    ASSERT_TRUE(outside.replaceWithText(good));
    // The link sits inside the folder and points at a valid preset outside it, yet the store still
    // reports it as a link.
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("Link.flyvane"), false));
    ASSERT_TRUE(folder.getChildFile("Folder.flyvane").createDirectory().wasOk());

    std::map<juce::String, juce::String> listed;
    // Each list entry has a name and a problem, and an empty problem means the file reads fine.
    for (const auto& entry : store.list())
        listed[entry.name] = entry.problem;

    // A folder with a preset's name is not listed at all, unlike bad files, which are listed with
    // their problem.
    EXPECT_EQ(listed.count("Folder"), 0u) << "left out";
    EXPECT_EQ(listed.at("Good"), juce::String());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(listed.count(c.name), 1u);
        EXPECT_TRUE(listed.at(c.name).contains(c.message)) << listed.at(c.name);

        // Loading gives exactly the message listing gave, so the menu and a load attempt agree.
        const auto loaded = store.load(c.name);
        EXPECT_FALSE(loaded.state);
        EXPECT_EQ(loaded.problem, listed.at(c.name));
        // Every message opens with the same fixed prefix followed by the preset's name.
        EXPECT_TRUE(loaded.problem.startsWith(juce::String::fromUTF8("\xe2\x80\x9c") + c.name)) << loaded.problem;
    }

    EXPECT_TRUE(listed.at("Link").contains("is a link")) << listed.at("Link");
    EXPECT_FALSE(store.load("Link").state);
    // A folder left out of the list still answers a load with its own message, as does a name with
    // no file.
    EXPECT_TRUE(store.load("Folder").problem.contains("is a folder")) << store.load("Folder").problem;
    EXPECT_TRUE(store.load("Missing").problem.contains("There is no preset")) << store.load("Missing").problem;
}

TEST_F(Presets, BadNamesAreRefusedWithAReasonAndWriteNothing)
{
    struct Case
    {
        juce::String name;
        const char* message;
    };
    // The 65-character name is one over the limit. The next case is 61 characters, within the
    // limit, but each character takes four UTF-8 bytes, 244 bytes in all; it is refused for
    // file-name length, so bytes are checked apart from characters. "../escape" is caught by the
    // slash rule, and factory names are refused in any case.
    const Case cases[] = {
        { "", "needs a name" },
        { "   ", "needs a name" },
        { juce::String::repeatedString("x", 65), "at most 64 characters" },
        { juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x9b\xa9"), 61), "too long for a file name" },
        { "up/down", "cannot contain / or \\" },
        { "back\\slash", "cannot contain / or \\" },
        { "../escape", "cannot contain / or \\" },
        { ".hidden", "cannot start with a dot" },
        { "..", "cannot start with a dot" },
        { "tab\there", "control characters" },
        { "line\nbreak", "control characters" },
        { juce::String::fromUTF8("c1\xc2\x85"), "control characters" },
        { " padded", "cannot start or end with a space" },
        { "Default", "is the name of a factory preset" },
        { "default", "is the name of a factory preset" },
        { "JET FLY-BY", "is the name of a factory preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The static check needs no store; each operation below must refuse the same name.
        const auto checked = PresetStore::checkName(c.name);
        EXPECT_TRUE(checked.failed());
        EXPECT_TRUE(checked.getErrorMessage().contains(c.message)) << checked.getErrorMessage();
        // Save returns exactly checkName's message, even when replacing is allowed.
        EXPECT_EQ(store.save(c.name, someState(1.0f), true).getErrorMessage(), checked.getErrorMessage());
        EXPECT_FALSE(store.load(c.name).state);
        EXPECT_TRUE(store.remove(c.name).failed());
        EXPECT_FALSE(store.exists(c.name));
    }

    // No rejected name created anything, not even the preset folder.
    EXPECT_FALSE(store.getFolder().exists()) << "not even the folder was made";
    // "../escape" wrote nothing beside the test folder.
    EXPECT_FALSE(root.getParentDirectory().getChildFile("escape.flyvane").exists());

    // What is allowed: any other text of up to 64 characters, in the folder whatever it starts with (a
    // leading ~ means a home folder to a path, not to a name).
    for (const auto* name :
         { "a", "Jet 2 (wet)", "\xc3\x89t\xc3\xa9 \xe2\x80\x94 s\xc3\xbc\xc3\x9f", "x:y*z?", "~", "~root", "~~" })
    {
        // The literals hold UTF-8 bytes, so they are converted as UTF-8; the characters : * ? and
        // a leading ~ are all kept as written.
        const auto text = juce::String::fromUTF8(name);
        EXPECT_TRUE(PresetStore::checkName(text).wasOk()) << name;
        EXPECT_TRUE(store.save(text, someState(5.0f), false).wasOk()) << name;
        // The file is named exactly the preset name plus ".flyvane".
        EXPECT_TRUE(filesIn(store.getFolder()).contains(text + ".flyvane")) << name;
        EXPECT_FLOAT_EQ(angleOf(text), 5.0f);
    }
    // Together with the 65-character case above, this fixes 64 as the longest name accepted.
    EXPECT_TRUE(PresetStore::checkName(juce::String::repeatedString("x", 64)).wasOk());
}

TEST_F(Presets, ALinkInTheFolderIsReplacedNeverWrittenThrough)
{
    // The file outside the folder must keep its text through every step below.
    const auto outside = root.getChildFile("precious.txt");
    ASSERT_TRUE(outside.replaceWithText("keep me"));
    ASSERT_TRUE(store.getFolder().createDirectory().wasOk());
    const auto link = store.getFolder().getChildFile("Trap.flyvane");
    ASSERT_TRUE(outside.createSymbolicLink(link, false));

    // A link with the preset's name counts as a taken name.
    EXPECT_TRUE(store.save("Trap", someState(1.0f), false).failed()) << "the name is taken";
    // Replacing puts a regular file in place of the link rather than writing through it: the
    // outside file is unchanged and the link is gone.
    ASSERT_TRUE(store.save("Trap", someState(7.0f), true).wasOk());

    EXPECT_EQ(outside.loadFileAsString(), "keep me");
    EXPECT_FALSE(link.isSymbolicLink());
    EXPECT_FLOAT_EQ(angleOf("Trap"), 7.0f);

    // Deleting a link removes the link alone.
    ASSERT_TRUE(outside.createSymbolicLink(store.getFolder().getChildFile("Other.flyvane"), false));
    // Removing a link deletes the link, not the file it points to.
    ASSERT_TRUE(store.remove("Other").wasOk());
    EXPECT_EQ(outside.loadFileAsString(), "keep me");
}

TEST_F(Presets, FilesNoPresetNameCouldGiveAreLeftOut)
{
    ASSERT_TRUE(store.save("Kept", someState(1.0f), false).wasOk());
    // Each file is left out of the list for its own reason: a different extension, a leading dot,
    // a factory name, or an extension in upper case. So the extension must match in its exact
    // case.
    for (const auto* name :
         { "notes.txt", ".hidden.flyvane", "Default.flyvane", "upper.FLYVANE", ".flyvane-save-abc123" })
        ASSERT_TRUE(store.getFolder().getChildFile(name).replaceWithText("x"));

    const auto entries = store.list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Kept");
}

TEST(PresetFolder, ComesFromXdgDataHomeOrTheHomeFolder)
{
    // The variable's value is kept so it can be set back after the cases run.
    const auto saved = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    struct Case
    {
        const char* value; // nullptr: unset
        juce::File expected;
    };
    // An absolute value gets Flyvane/Presets appended. An unset, empty or relative value falls
    // back to .local/share under the home folder.
    const Case cases[] = {
        { "/tmp/flyvane-xdg-test", juce::File("/tmp/flyvane-xdg-test/Flyvane/Presets") },
        { nullptr, home.getChildFile(".local/share/Flyvane/Presets") },
        { "", home.getChildFile(".local/share/Flyvane/Presets") },
        { "relative/path", home.getChildFile(".local/share/Flyvane/Presets") },
    };

    for (const auto& c : cases)
    {
        // A null pointer cannot be traced, so the unset case is labelled by a word.
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr)
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", c.value, 1);

        // The static default and a default-constructed store must name the same folder.
        EXPECT_EQ(PresetStore::defaultFolder(), c.expected);
        EXPECT_EQ(PresetStore().getFolder(), c.expected);
    }

    ::setenv("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

TEST_F(Presets, TheFolderIsMadeUnderXdgDataHomeWhenFirstNeeded)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    ::setenv("XDG_DATA_HOME", root.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    // The store reads the variable when it is built: the variable is restored on the next line,
    // yet the store still saves under data.
    const PresetStore fromEnvironment;
    ::setenv("XDG_DATA_HOME", saved.toRawUTF8(), 1);

    EXPECT_TRUE(fromEnvironment.list().empty());
    // Listing a folder that does not exist returns nothing and creates nothing.
    EXPECT_FALSE(root.getChildFile("data").exists()) << "listing makes nothing";
    ASSERT_TRUE(fromEnvironment.save("First", someState(3.0f), false).wasOk());
    // The first save creates every missing level: data, Flyvane and Presets.
    EXPECT_TRUE(root.getChildFile("data/Flyvane/Presets/First.flyvane").existsAsFile());
}

// Two ways a folder cannot take a preset. Tests may run as root, whom permission bits do not stop:
// then the write-protected folder is tried by a child process that has given up root.
TEST_F(Presets, AFolderThatCannotBeWrittenGivesAClearMessage)
{
    // The folder cannot be made: where it would go, a regular file stands.
    const auto blocker = root.getChildFile("data");
    // A regular file stands where the folder's grandparent would be, so the folder cannot be
    // created.
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    const PresetStore blocked(blocker.getChildFile("Flyvane/Presets"));
    const auto notMade = blocked.save("Any", someState(1.0f), false);
    EXPECT_TRUE(notMade.getErrorMessage().startsWith("Cannot create the preset folder " +
                                                     blocked.getFolder().getFullPathName()))
        << notMade.getErrorMessage();

    // The folder exists and is write-protected.
    ASSERT_TRUE(store.save("Existing", someState(1.0f), false).wasOk());
    // The folder loses write permission, while root is opened to 0755 so a process running under
    // another id can still reach the folder through it.
    ASSERT_EQ(::chmod(store.getFolder().getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_EQ(::chmod(root.getFullPathName().toRawUTF8(), 0755), 0);

    // The child's error message comes back through the pipe, and the parent makes every check.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto child = ::fork();
    ASSERT_GE(child, 0);

    if (child == 0)
    {
        ::close(pipeEnds[0]);
        // The group is changed before the user, because once the user id is no longer root, the
        // group can no longer be changed. Exit code 3 reports that root could not be given up.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // Exit 0 means the save failed, as it should; exit 1 means it went through.
        const auto result = store.save("Another", someState(2.0f), false);
        const auto message = result.getErrorMessage().toStdString();
        [[maybe_unused]] const auto written = ::write(pipeEnds[1], message.data(), message.size());
        ::_exit(result.failed() ? 0 : 1);
    }

    ::close(pipeEnds[1]);
    // The buffer is zeroed and read leaves room for one byte, so the text always ends in a zero.
    char buffer[1024] = {};
    const auto length = ::read(pipeEnds[0], buffer, sizeof(buffer) - 1);
    ::close(pipeEnds[0]);
    // After the child ends, the folder gets write permission back before any ASSERT can end the
    // test, so the fixture can still delete it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(store.getFolder().getFullPathName().toRawUTF8(), 0755);

    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save went through";
    // read returns -1 on error, so the length is clamped to 0 before the text is built.
    const auto message = juce::String::fromUTF8(buffer, static_cast<int>(juce::jmax<ssize_t>(0, length)));
    // The message names the folder and then the system's error text.
    EXPECT_EQ(message,
              "Cannot save in the preset folder " + store.getFolder().getFullPathName() + ": Permission denied");
    // The refused save left neither a preset nor a temporary file behind.
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray { "Existing.flyvane" });
}
// A pipe of a preset's name would block an open for good, and the menu reads every file: listing,
// loading and deleting return at once, the pipe marked unreadable. A watchdog ends the test if any
// of them stalls.
TEST_F(Presets, APipeInTheFolderIsListedUnreadableAndNeverBlocks)
{
    ASSERT_TRUE(store.save("Good", someState(10.0f), false).wasOk());
    const auto pipe = store.getFolder().getChildFile("Pipe.flyvane");
    // Creates a named pipe with a preset's name. Opening it to read with no writer would wait for
    // one.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0644), 0);

    // progress.step is called after listing and again after loading, and progress.finish after
    // removing.
    flyvane::test::Progress progress("test (the preset store over a pipe)");
    const flyvane::test::Watchdog watchdog({ &progress }, std::chrono::seconds(20));

    std::map<juce::String, juce::String> listed;
    for (const auto& entry : store.list())
        listed[entry.name] = entry.problem;
    progress.step();

    // The pipe is listed alongside the good preset, with its own problem.
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed["Good"], juce::String());
    EXPECT_EQ(listed["Pipe"], juce::String::fromUTF8("\xe2\x80\x9cPipe\xe2\x80\x9d is a pipe, not a file."));

    const auto loaded = store.load("Pipe");
    progress.step();
    EXPECT_FALSE(loaded.state);
    EXPECT_EQ(loaded.problem, listed["Pipe"]);

    // The pipe counts as a taken name, yet it can be removed like a file.
    EXPECT_TRUE(store.save("Pipe", someState(2.0f), false).getErrorMessage().contains("exists already"));
    ASSERT_TRUE(store.remove("Pipe").wasOk());
    progress.finish();
    EXPECT_FALSE(pipe.exists());
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray { "Good.flyvane" });
}

// Saves of one new name, without replacing, from threads started together: exactly one succeeds,
// the file holds its text whole, and no temporary file is left behind.
TEST_F(Presets, RacingSavesOfOneNewNameNeverBothSucceed)
{
    // 200 rounds of three threads, each round racing to save a new name.
    constexpr int rounds = 200;
    constexpr int threads = 3;
    ASSERT_TRUE(store.getFolder().createDirectory().wasOk());

    for (int round = 0; round < rounds; ++round)
    {
        const auto name = "Race " + juce::String(round);
        // Each thread builds its state, then spins until all three are ready, so the saves start
        // at nearly the same moment.
        std::atomic<int> ready { 0 };
        // ints, not bools: vector<bool> packs bits, so threads writing their own slots would race.
        std::vector<int> succeeded(threads, 0);
        std::vector<std::thread> savers;

        for (int t = 0; t < threads; ++t)
            savers.emplace_back(
                [&, t]
                {
                    const auto state = someState(static_cast<float>(t + 1));
                    ready.fetch_add(1);
                    while (ready.load() < threads)
                        std::this_thread::yield();
                    const auto saved = store.save(name, state, false);
                    succeeded[static_cast<size_t>(t)] = saved.wasOk() ? 1 : 0;
                    if (saved.failed())
                    {
                        EXPECT_TRUE(saved.getErrorMessage().contains("exists already")) << saved.getErrorMessage();
                    }
                });

        for (auto& saver : savers)
            saver.join();

        // Exactly one save per round succeeds; the others report that the name exists.
        ASSERT_EQ(std::count(succeeded.begin(), succeeded.end(), 1), 1) << name;
        // The winner's index t gave it angle t + 1, and the file must equal that state's text
        // exactly, not a mix of two saves.
        const auto winner = static_cast<int>(std::find(succeeded.begin(), succeeded.end(), 1) - succeeded.begin());
        EXPECT_EQ(store.getFolder().getChildFile(name + ".flyvane").loadFileAsString(),
                  PresetStore::fileText(name, someState(static_cast<float>(winner + 1))))
            << name;
    }

    // Exactly one file per round is left, so no temporary file remains.
    EXPECT_EQ(filesIn(store.getFolder()).size(), rounds) << "no temporary file left";
}

// A link of the new name, even one leading nowhere, is a name taken: saving without replacing makes
// nothing where it leads.
TEST_F(Presets, SavingWithoutReplacingNeverFollowsALink)
{
    ASSERT_TRUE(store.getFolder().createDirectory().wasOk());
    const auto nowhere = root.getChildFile("nowhere.flyvane");
    // The link points at a file that does not exist.
    ASSERT_TRUE(nowhere.createSymbolicLink(store.getFolder().getChildFile("Dangling.flyvane"), false));

    // A link counts as an existing preset even when its target is missing.
    EXPECT_TRUE(store.exists("Dangling"));
    EXPECT_TRUE(store.save("Dangling", someState(1.0f), false).getErrorMessage().contains("exists already"));
    // The refused save created nothing at the link's target.
    EXPECT_FALSE(nowhere.exists());
    EXPECT_TRUE(store.getFolder().getChildFile("Dangling.flyvane").isSymbolicLink());
}

// Names compare ignoring case: a name finds its preset written in any case, the file of exactly
// that name first. A save or rename to a name of another case is the same preset, not a second one.
TEST_F(Presets, NamesAnswerInAnyCaseTheExactFileFirst)
{
    ASSERT_TRUE(store.save("Night Jet", someState(10.0f), false).wasOk());

    for (const auto* asked : { "Night Jet", "night jet", "NIGHT JET" })
    {
        SCOPED_TRACE(asked);
        EXPECT_TRUE(store.exists(asked));
        const auto loaded = store.load(asked);
        ASSERT_TRUE(loaded.state) << loaded.problem;
        // Whatever case is asked, the load and the lookup both report the stored name.
        EXPECT_EQ(loaded.name, "Night Jet");
        EXPECT_EQ(store.find(asked).user, "Night Jet");
    }

    // The refusal names the stored preset, "Night Jet", not the name as asked.
    const auto refused = store.save("night jet", someState(20.0f), false);
    EXPECT_EQ(refused.getErrorMessage(), "A preset named " + juce::String::fromUTF8("\xe2\x80\x9c") + "Night Jet" +
                                             juce::String::fromUTF8("\xe2\x80\x9d") + " exists already.");

    // Replacing in another case leaves one file, in the new case.
    ASSERT_TRUE(store.save("night jet", someState(20.0f), true).wasOk());
    // Replacing under another case leaves one file, named in the new case.
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray { "night jet.flyvane" });
    EXPECT_FLOAT_EQ(angleOf("Night Jet"), 20.0f);

    // Renaming to another case is the same preset: no question, one file.
    ASSERT_TRUE(store.rename("night jet", "NIGHT Jet", false).wasOk());
    // The rename rewrites the file name and the preset attribute inside the file, and asks
    // nothing.
    EXPECT_EQ(filesIn(store.getFolder()), juce::StringArray { "NIGHT Jet.flyvane" });
    EXPECT_TRUE(
        store.getFolder().getChildFile("NIGHT Jet.flyvane").loadFileAsString().contains("preset=\"NIGHT Jet\""));

    // Files a person made in two cases: each by its exact name, another case the first of the list.
    const auto folder = store.getFolder();
    // fileText builds the text without the store's name checks, so two files differing only in
    // case can be written directly.
    ASSERT_TRUE(folder.getChildFile("mix.flyvane").replaceWithText(PresetStore::fileText("mix", someState(2.0f))));
    ASSERT_TRUE(folder.getChildFile("Mix.flyvane").replaceWithText(PresetStore::fileText("Mix", someState(1.0f))));
    EXPECT_FLOAT_EQ(angleOf("Mix"), 1.0f);
    EXPECT_FLOAT_EQ(angleOf("mix"), 2.0f);
    // "MIX" matches neither file exactly, so it takes the first listed, "Mix", with angle 1.
    EXPECT_EQ(store.load("MIX").name, "Mix");
    // The removal deletes "Mix.flyvane"; "MIX" then finds "mix", with angle 2.
    ASSERT_TRUE(store.remove("MIX").wasOk());
    EXPECT_FLOAT_EQ(angleOf("MIX"), 2.0f);
}

// The factory's names are taken in any case; they are distinct in any case, so a name never means
// two of them. What a name means is looked up exactly first, then ignoring case, the factory's
// before the user's.
TEST_F(Presets, ANameMeansTheFactoryOrTheUserPresetExactFirst)
{
    // No two factory names are the same when case is ignored.
    const auto& factory = flyvane::factoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(PresetStore::sameName(factory[i].name, factory[j].name)) << factory[i].name;

    // A preset saved as "default" before such names were refused keeps working by that name.
    ASSERT_TRUE(store.save("Mine", someState(4.0f), false).wasOk());
    // Written directly, because checkName refuses "default" as a factory name.
    ASSERT_TRUE(store.getFolder()
                    .getChildFile("default.flyvane")
                    .replaceWithText(PresetStore::fileText("default", someState(3.0f))));

    struct Case
    {
        const char* asked;
        int factory;
        const char* user;
    };
    // Each case gives the factory index expected (-1 for none) and the user preset expected (empty
    // for none). "default" matches the user file exactly, so that file wins over the factory's
    // "Default". "DEFAULT" matches nothing exactly, so the factory, tried first, wins. "../Mine"
    // and the empty name find nothing.
    const Case cases[] = {
        { "Default", 0, "" },   { "default", -1, "default" },
        { "DEFAULT", 0, "" },   { "jet fly-by", flyvane::findFactoryPreset("Jet Fly-By"), "" },
        { "Mine", -1, "Mine" }, { "MINE", -1, "Mine" },
        { "Nothing", -1, "" },  { "../Mine", -1, "" },
        { "", -1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const auto found = store.find(c.asked);
        EXPECT_EQ(found.factory, c.factory);
        EXPECT_EQ(found.user, c.user);
    }

    std::vector<juce::String> listed;
    for (const auto& entry : store.list())
        listed.push_back(entry.name + (entry.problem.isEmpty() ? "" : " (unreadable)"));
    // Both files are listed as readable, with "default" before "Mine", so the list is not in the
    // byte order a case-sensitive sort gives.
    EXPECT_EQ(listed, (std::vector<juce::String> { "default", "Mine" }));

    EXPECT_FLOAT_EQ(angleOf("default"), 3.0f);
    // Even with replacing allowed, saving under a factory name is refused.
    EXPECT_TRUE(store.save("default", someState(5.0f), true).getErrorMessage().contains("factory preset"));
    // Renaming away from the refused name is allowed, and the preset keeps its angle.
    ASSERT_TRUE(store.rename("default", "Old Default", false).wasOk());
    EXPECT_FLOAT_EQ(angleOf("Old Default"), 3.0f);
    EXPECT_EQ(filesIn(store.getFolder()), (juce::StringArray { "Mine.flyvane", "Old Default.flyvane" }));
}
} // namespace

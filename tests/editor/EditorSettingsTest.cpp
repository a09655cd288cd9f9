// The zoom file: what it reads back from every kind of damaged or strange file, each read held to a
// time limit so that a reader that hangs fails the test instead of stalling it, and the editor
// opening at once over the worst of them.

#include "EditorSettings.h"
#include "FreshFolder.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
using flyvane::EditorSettings;

// Generous, for sanitizer builds on a loaded machine: a healthy read takes microseconds.
constexpr std::chrono::seconds readLimit { 20 };

// Runs a read on this thread; a watchdog ends the program, naming what was read, if it stalls.
template <typename Read> auto withinLimit(const std::string& what, Read&& read)
{
    flyvane::test::Progress progress("test (reading " + what + ")");
    const flyvane::test::Watchdog watchdog({ &progress }, readLimit);
    auto result = read();
    progress.finish();
    return result;
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    return { static_cast<const char*>(block.getData()), block.getSize() };
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Input
{
    std::string name;
    std::string bytes;
};

// Every saved state the fuzzer keeps, as it is, with its root renamed to the settings file's, and
// without the binary header in front of the text.
std::vector<Input> fuzzInputs()
{
    std::vector<Input> inputs;

    for (const auto* dir : { FLYVANE_FUZZ_CORPUS_DIR, FLYVANE_FUZZ_CRASHES_DIR })
        for (const auto& entry : juce::RangedDirectoryIterator(juce::File(dir), false, "*", juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName().toStdString();
            const auto bytes = bytesOf(entry.getFile());
            const auto renamed = replaceAll(bytes, "PARAMETERS", "FLYVANE_EDITOR");

            inputs.push_back({ name, bytes });
            inputs.push_back({ name + " as a settings file", renamed });

            if (renamed.rfind("VC2!", 0) == 0 && renamed.size() > 8)
                inputs.push_back({ name + " as a settings file without its header", renamed.substr(8) });
        }

    return inputs;
}

class SettingsFile : public ::testing::Test
{
protected:
    ~SettingsFile() override
    {
        root.deleteRecursively();
    }

    void write(const std::string& bytes) const
    {
        file.deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(bytes.empty() ? file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
    }

    int zoomRead(const std::string& what) const
    {
        return withinLimit(what, [this] { return EditorSettings(file).zoomPercent(); });
    }

    juce::File root = flyvane::test::freshFolder("flyvane-settings");
    juce::File file = root.getChildFile("Flyvane/Editor.settings");
};

TEST_F(SettingsFile, EveryFuzzInputGivesOneHundredPromptly)
{
    const auto inputs = fuzzInputs();
    ASSERT_GE(inputs.size(), 14u);

    for (const auto& input : inputs)
    {
        SCOPED_TRACE(input.name);
        ASSERT_LE(input.bytes.size(), 4096u) << "under the size cap, so the reader parses it";
        write(input.bytes);
        EXPECT_EQ(zoomRead(input.name), 100);
    }

    // The same file reads a zoom once it holds one.
    write("<FLYVANE_EDITOR zoom=\"150\"/>");
    EXPECT_EQ(zoomRead("a good file"), 150);
}

TEST_F(SettingsFile, TextsGiveTheirZoomOrOneHundred)
{
    struct Case
    {
        const char* text;
        int zoom;
    };
    const Case cases[] = {
        { "<FLYVANE_EDITOR zoom=\"125\"/>", 125 },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<FLYVANE_EDITOR zoom=\"200\"/>\n", 200 },
        { "\xef\xbb\xbf<FLYVANE_EDITOR zoom='150'/>", 150 },
        { "<FLYVANE_EDITOR zoom=\"150\" future=\"x\"><LATER/></FLYVANE_EDITOR>", 150 },
        { "<FLYVANE_EDITOR zoom=\"130\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"-1\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"150abc\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"1.5e2\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"99999999999999999999150\"/>", 100 },
        { "<FLYVANE_EDITOR/>", 100 },
        { "<flyvane_editor zoom=\"150\"/>", 100 },
        { "<OTHER zoom=\"150\"/>", 100 },
        { "<FLYVANE_EDITOR zoom=\"150\">", 100 },
        { "<FLYVANE_EDITOR zoom=\"150\"/><FLYVANE_EDITOR zoom=\"200\"/>", 100 },
        { "<!DOCTYPE d [<!ENTITY z \"150\">]><FLYVANE_EDITOR zoom=\"&z;\"/>", 100 },
        { "<?pi <FLYVANE_EDITOR zoom=\"150\"/>", 100 },
        { "garbage", 100 },
        { "", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        write(c.text);
        EXPECT_EQ(zoomRead(c.text), c.zoom);
    }
}

// Only a plain file of the user's own is read: a pipe would block the open for good, a link could
// lead anywhere, and a large file is not ours.
TEST_F(SettingsFile, APipeALinkAFolderOrALargeFileGiveOneHundredPromptly)
{
    const std::string good = "<FLYVANE_EDITOR zoom=\"150\"/>";
    const auto elsewhere = root.getChildFile("elsewhere.settings");
    ASSERT_TRUE(elsewhere.replaceWithData(good.data(), good.size()));
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    const auto path = file.getFullPathName().toStdString();
    const auto make = [&](const std::string& kind)
    {
        file.deleteRecursively();
        ::unlink(path.c_str());

        if (kind == "pipe")
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        else if (kind == "link")
            ASSERT_TRUE(elsewhere.createSymbolicLink(file, false));
        else if (kind == "folder")
            ASSERT_TRUE(file.createDirectory().wasOk());
        else if (kind == "large file")
            write("<FLYVANE_EDITOR zoom=\"150\"/>" + std::string(4096, ' '));
    };

    for (const auto* kind : { "pipe", "link", "folder", "large file" })
    {
        SCOPED_TRACE(kind);
        make(kind);
        EXPECT_EQ(zoomRead(kind), 100);
    }

    // Choosing a zoom then replaces whatever stood there with a plain file, and the link's target
    // stays as it was.
    for (const auto* kind : { "pipe", "link" })
    {
        SCOPED_TRACE(kind);
        make(kind);
        const auto remembered = EditorSettings(file).setZoomPercent(200);
        ASSERT_TRUE(remembered.wasOk()) << remembered.getErrorMessage();
        EXPECT_EQ(zoomRead(kind), 200);
        EXPECT_FALSE(file.isSymbolicLink());
        EXPECT_EQ(elsewhere.loadFileAsString(), juce::String(good));
    }
}

// The whole path a host takes: the editor opens at once over the input that stalled it, at 100 %.
TEST(SettingsFileInTheEditor, TheWindowOpensOverTheInputThatOnceStalledIt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto crash = juce::File(FLYVANE_FUZZ_CRASHES_DIR).getChildFile("timeout-processing-instruction-before-text");
    const auto file = EditorSettings::defaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    // Its text, without the binary header of a saved state, with the root renamed.
    const auto bytes = replaceAll(bytesOf(crash), "PARAMETERS", "FLYVANE_EDITOR").substr(8);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
    const auto width =
        withinLimit("the editor",
                    [&processor]
                    {
                        const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
                        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
                        editor->setVisible(true);
                        return editor->getWidth();
                    });
    EXPECT_EQ(width, 800);
    file.deleteFile();
}
} // namespace

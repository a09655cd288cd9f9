// flyvane-render --state on every saved state the fuzzer keeps: its starting states and every input
// that ever crashed or hung a reader. Each file is a test of its own, so that one that hangs the
// renderer is named when ctest's timeout ends it.

#include "RenderProcess.h"
#include "RenderTestFiles.h"
#include "StateReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using flyvane::test::runRenderer;
using flyvane::test::ScratchFolder;
using flyvane::test::writeSine;

// Paths relative to the fuzz folder, such as "crashes/timeout-processing-instruction-before-text".
std::vector<std::string> savedStateFiles()
{
    std::vector<std::string> files;

    for (const auto* folder : { "corpus", "crashes" })
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FLYVANE_FUZZ_DIR) / folder))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());

    std::sort(files.begin(), files.end());
    return files;
}

std::string testNameFor(const testing::TestParamInfo<std::string>& info)
{
    auto name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
    return name;
}

class SavedStateFile : public testing::TestWithParam<std::string>
{
};

// Whether a file is a usable state is the reader's to say; the renderer must agree, and answer at
// once either way.
TEST_P(SavedStateFile, RendersOrIsRefusedInOneLine)
{
    const auto state = juce::File(FLYVANE_FUZZ_DIR).getChildFile(GetParam());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(state.loadFileAsData(bytes));
    const auto usable = flyvane::readState(bytes.getData(), bytes.getSize()).has_value();

    ScratchFolder folder;
    writeSine(folder.file("in.wav"), { "wav", 16, 2, 44100.0 }, 0.05);
    const auto output = folder.file("out.wav");
    const auto run = runRenderer(
        { "--state", state.getFullPathName(), folder.file("in.wav").getFullPathName(), output.getFullPathName() });

    if (usable)
    {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(output.existsAsFile());
    }
    else
    {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "flyvane-render: not a Flyvane state: " + state.getFullPathName() + "\n");
        EXPECT_FALSE(output.exists());
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SavedStateFile, testing::ValuesIn(savedStateFiles()), testNameFor);
} // namespace

// The build step that rewrites the LV2 bundle's description after JUCE writes it, run as the build
// runs it: each file is replaced whole or not at all.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
namespace fs = std::filesystem;

// One choice parameter as JUCE 7.0.5 writes it, with its points normalised.
std::string choice(const std::string& name)
{
    return "plug:" + name +
           "\n\ta lv2:Parameter ;\n\trdfs:label \"Start\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n"
           "\tlv2:minimum 0 ;\n\tlv2:maximum 2\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint [\n"
           "\t\trdfs:label \"Loop\" ;\n\t\trdf:value 0 ;\n\t], [\n\t\trdfs:label \"Bars\" ;\n\t\trdf:value 0.5 ;\n"
           "\t], [\n\t\trdfs:label \"Cue\" ;\n\t\trdf:value 1 ;\n\t] .\n\n";
}

// A dsp.ttl of some kilobytes, so that a limit on the size of files stops the write part-way.
std::string dspTtl()
{
    std::string text = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n";

    for (int i = 0; i < 40; ++i)
        text += choice("parameter" + std::to_string(i));

    return text + "<https://example.org/plugin>\n\ta lv2:Plugin ;\n\tdoap:name \"Flyvane\" .\n\n";
}

const std::string uiTtl = "<https://example.org/plugin:UI>\n"
                          "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n"
                          "\t\tui:noUserResize ,\n\t\tui:resize ;\n\n"
                          "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;\n\n"
                          "\topts:supportedOption\n\t\tui:scaleFactor .\n";

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;

    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;

    return n;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;

    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());

    return names;
}

struct Run
{
    int exitCode;
    std::string output; // stdout and stderr together
};

// The step on a bundle, through the shell so that a case can set the limits it runs with.
Run runStep(const std::string& prefix, const fs::path& bundle)
{
    const auto command = prefix + " '" FLYVANE_LV2_DESCRIPTION "' '" + bundle.string() + "' 2>&1";
    auto* pipe = ::popen(command.c_str(), "r");

    if (pipe == nullptr)
        return { -1, "cannot start " + command };

    std::string output;
    char buffer[256];

    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);

    const auto status = ::pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

class DescriptionStep : public testing::Test
{
protected:
    void SetUp() override
    {
        bundle = fs::temp_directory_path() / ("flyvane-lv2-step-" + std::to_string(::getpid())) / "Flyvane.lv2";
        fs::remove_all(bundle.parent_path());
        fs::create_directories(bundle);
        dsp = bundle / "dsp.ttl";
        write(dsp, dspTtl());
    }

    void TearDown() override
    {
        fs::permissions(bundle, fs::perms::owner_all);
        fs::remove_all(bundle.parent_path());
    }

    fs::path bundle;
    fs::path dsp;
};

TEST_F(DescriptionStep, RewritesTheFilesKeepingTheirPermissionsAndASecondRunChangesNothing)
{
    write(bundle / "ui.ttl", uiTtl);
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dsp, mode);

    const auto run = runStep("", bundle);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");

    const auto text = contents(dsp);
    EXPECT_EQ(count(text, "rdf:value 0 ;"), 40u);
    EXPECT_EQ(count(text, "rdf:value 1 ;"), 40u);
    EXPECT_EQ(count(text, "rdf:value 2 ;"), 40u);
    EXPECT_EQ(count(text, "\ta lv2:Plugin , doap:Project ;\n"), 1u);
    EXPECT_EQ(count(text, "plug:Program\n\ta rdf:Property ;"), 1u);
    EXPECT_EQ(contents(bundle / "ui.ttl"), "<https://example.org/plugin:UI>\n"
                                           "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n"
                                           "\t\tui:resize ;\n\n"
                                           "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;\n\n"
                                           "\topts:supportedOption\n\t\tui:scaleFactor .\n");
    EXPECT_EQ(fs::status(dsp).permissions(), mode);
    EXPECT_EQ(namesIn(bundle), (std::set<std::string> { "dsp.ttl", "ui.ttl" }));

    const auto again = runStep("", bundle);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(contents(dsp), text);
}

// Whatever stops the write, the step fails with a line that names the file, and the file JUCE wrote
// stays whole: the build stops rather than ship half a description.
TEST_F(DescriptionStep, AFailedWriteFailsTheStepAndLeavesTheOriginalWhole)
{
    // Root passes over a folder's permissions, unless it gives up the capabilities to.
    const std::string heedingPermissions =
        ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search" : "";
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

    struct Case
    {
        const char* label;
        std::string prefix;
        fs::perms folderPermissions;
        std::string dspText;
        const char* message;
    };
    const Case cases[] = {
        { "a read-only folder", heedingPermissions, readOnly, dspTtl(), "cannot create a temporary file beside " },
        // A limit of one block (512 bytes or a kilobyte, by shell) on the files it writes, as a full disk;
        // the signal it would raise is ignored, so the write fails.
        { "a disk that fills part-way", "trap '' XFSZ; ulimit -f 1;", fs::perms::owner_all | readOnly, dspTtl(),
          "cannot write " },
        { "scale points not in JUCE's form", "", fs::perms::owner_all | readOnly,
          "plug:p\n\ta lv2:Parameter ;\n\tlv2:scalePoint [\n\t\trdf:value 0 ;\n\t] .\n\n", "" },
        { "no plug-in where JUCE writes it", "", fs::perms::owner_all | readOnly, choice("only"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        write(dsp, c.dspText);
        // Writable, so that only the folder or the limit stands in the way.
        fs::permissions(dsp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
        fs::permissions(bundle, c.folderPermissions);

        const auto run = runStep(c.prefix, bundle);
        fs::permissions(bundle, fs::perms::owner_all | readOnly);

        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("flyvane-lv2-description: " + std::string(c.message), 0), 0u) << run.output;
        EXPECT_NE(run.output.find(dsp.string()), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
        EXPECT_EQ(contents(dsp), c.dspText);
        EXPECT_EQ(namesIn(bundle), std::set<std::string> { "dsp.ttl" });
    }
}
} // namespace

// Rewrites the description of an LV2 bundle after JUCE's juce_lv2_helper has written it: the scale
// points in the parameters' own units, and the few statements that disagree with the LV2 schemas
// corrected. Each file is replaced in one rename, so that a failed write fails the build and leaves
// JUCE's file whole rather than half a description; running it again changes nothing.

#include "ReplaceFile.h"
#include "ScalePoints.h"
#include "SchemaFixes.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace
{
constexpr auto programName = "flyvane-lv2-description";

// Reads path, edits it and writes it back if that changed it; false after saying why it could not.
bool rewrite(const std::string& path, const std::function<std::optional<std::string>(const std::string&)>& edit)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    if (!in || text.empty())
    {
        std::cerr << programName << ": cannot read " << path << "\n";
        return false;
    }

    const auto edited = edit(text);

    if (!edited)
    {
        std::cerr << programName << ": " << path << " is not in the form JUCE 7 writes\n";
        return false;
    }

    if (*edited == text)
        return true;

    if (const auto problem = flyvane::lv2::replaceFile(path, *edited); !problem.empty())
    {
        std::cerr << programName << ": " << problem << "\n";
        return false;
    }

    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << programName << " BUNDLE.lv2\n";
        return 2;
    }

    const std::string bundle = argv[1];
    const auto dsp = [](const std::string& text) -> std::optional<std::string>
    {
        const auto plain = flyvane::lv2::withPlainScalePoints(text);
        return plain ? flyvane::lv2::withPluginDescribed(*plain) : std::nullopt;
    };
    const auto ui = [](const std::string& text) -> std::optional<std::string>
    { return flyvane::lv2::withUiListsCorrected(text); };

    if (!rewrite(bundle + "/dsp.ttl", dsp))
        return 1;

    // A bundle without an editor has no ui.ttl.
    if (std::ifstream(bundle + "/ui.ttl").good() && !rewrite(bundle + "/ui.ttl", ui))
        return 1;

    return 0;
}

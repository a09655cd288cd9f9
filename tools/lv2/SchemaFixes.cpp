/*
 * Edits JUCE's Turtle output by exact matching on its tabs and line breaks. withPluginDescribed
 * widens the plug-in's type line and appends a plug:Program description when the text holds none;
 * withUiListsCorrected runs withoutObject once for each predicate. Each edit first looks for its
 * own earlier result, so a second run leaves the text unchanged.
 */
#include "SchemaFixes.h"

#include <algorithm>
#include <vector>

namespace flyvane::lv2
{
namespace
{
constexpr auto pluginType = "\ta lv2:Plugin ;\n";
constexpr auto stateKey = "plug:Program\n";

// Removes item from the objects of predicate, written as JUCE writes a list: a line each, "\t\t"
// before, " ," between, up to the " ;" or " ." that ends the statement.
std::string withoutObject(const std::string& text, const std::string& predicate, const std::string& item)
{
    const auto head = "\t" + predicate + "\n";
    const auto start = text.find(head);

    if (start == std::string::npos)
        return text;

    const auto listStart = start + head.size();
    // The list ends at the first " ;" or " ." after its head; npos is the largest size_t, so min
    // picks whichever is found, and npos remains only when both are missing.
    const auto listEnd = std::min(text.find(" ;", listStart), text.find(" .", listStart));

    if (listEnd == std::string::npos)
        return text;

    const auto list = text.substr(listStart, listEnd - listStart);
    std::vector<std::string> kept;

    for (size_t from = 0; from <= list.size();)
    {
        const auto comma = std::min(list.find(" ,\n", from), list.size());
        const auto object = list.substr(from, comma - from);

        if (object != "\t\t" + item)
            kept.push_back(object);

        // Skips the three characters of " ,\n"; after the last object from passes the list's end
        // and the loop stops.
        from = comma + 3;
    }

    // A statement without objects would not be Turtle: leave it whole.
    if (kept.empty())
        return text;

    std::string joined;

    for (const auto& object : kept)
        joined += (joined.empty() ? "" : " ,\n") + object;

    return text.substr(0, listStart) + joined + text.substr(listEnd);
}
} // namespace

std::optional<std::string> withPluginDescribed(const std::string& dsp)
{
    auto text = dsp;
    const auto at = text.find(pluginType);

    if (at != std::string::npos)
        text.replace(at, std::string(pluginType).size(), "\ta lv2:Plugin , doap:Project ;\n");
    else if (text.find("\ta lv2:Plugin , doap:Project ;\n") == std::string::npos)
        return std::nullopt;

    // Any text already holding plug:Program before a line end gets no second description.
    if (text.find(stateKey) == std::string::npos)
        text += std::string(stateKey) + "\ta rdf:Property ;\n"
                                        "\trdfs:label \"Program\" ;\n"
                                        "\trdfs:comment \"The factory program a preset recalls, by its index.\" ;\n"
                                        "\trdfs:range xsd:int .\n\n";

    return text;
}

std::string withUiListsCorrected(const std::string& ui)
{
    return withoutObject(withoutObject(ui, "lv2:extensionData", "ui:noUserResize"), "lv2:optionalFeature",
                         "opts:interface");
}
} // namespace flyvane::lv2

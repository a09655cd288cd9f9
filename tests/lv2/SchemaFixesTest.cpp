/*
 * Checks two string rewrites of LV2 Turtle used by the description step. withUiListsCorrected
 * drops particular entries from the UI's extensionData and optionalFeature lists while keeping
 * each list's comma, semicolon and full-stop punctuation. withPluginDescribed adds doap:Project
 * beside lv2:Plugin and appends a Program property, returning no value when the subject isn't
 * written as JUCE writes it. Every case is a string in and a string out, with no files involved.
 */
#include "SchemaFixes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using flyvane::lv2::withPluginDescribed;
using flyvane::lv2::withUiListsCorrected;

TEST(SchemaFixes, TheUiListsLoseOnlyTheWrongEntriesWhereverTheyStand)
{
    struct Case
    {
        const char* label;
        std::string before;
        std::string after;
    };
    // ui:noUserResize is dropped from extensionData but kept in optionalFeature, and
    // opts:interface is dropped from optionalFeature. Removing the last entry moves its terminator
    // onto the one before, and a sole entry is kept.
    const Case cases[] = {
        { "last of its list", "\tlv2:extensionData\n\t\tui:resize ,\n\t\tui:noUserResize ;\n",
          "\tlv2:extensionData\n\t\tui:resize ;\n" },
        { "first, the statement ending the subject",
          "\tlv2:optionalFeature\n\t\topts:interface ,\n\t\topts:options .\n",
          "\tlv2:optionalFeature\n\t\topts:options .\n" },
        { "after a URI with full stops",
          "\tlv2:optionalFeature\n\t\t<http://lv2plug.in/ns/ext/x> ,\n\t\topts:interface ;\n",
          "\tlv2:optionalFeature\n\t\t<http://lv2plug.in/ns/ext/x> ;\n" },
        { "the only one: kept, as no list may be empty", "\tlv2:extensionData\n\t\tui:noUserResize ;\n",
          "\tlv2:extensionData\n\t\tui:noUserResize ;\n" },
        { "in the right list: kept", "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;\n",
          "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;\n" },
        { "none", "\tlv2:requiredFeature\n\t\turid:map ;\n", "\tlv2:requiredFeature\n\t\turid:map ;\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(withUiListsCorrected(c.before), c.after);
    }
}

TEST(SchemaFixes, ThePluginIsDescribedOnceAndOnlyWhereJuceWritesIt)
{
    const std::string plugin = "<https://example.org/p>\n\ta lv2:Plugin ;\n\tdoap:name \"P\" .\n\n";
    const auto described = withPluginDescribed(plugin);
    ASSERT_TRUE(described);
    // rfind with position 0 returning 0 means the result begins with this text.
    EXPECT_EQ(described->rfind("<https://example.org/p>\n\ta lv2:Plugin , doap:Project ;\n\tdoap:name \"P\" .\n\n"
                               "plug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n",
                               0),
              0u)
        << *described;
    // Applying it to its own result changes nothing, so a second build run adds no second
    // description.
    EXPECT_EQ(withPluginDescribed(*described), described);
    // With a comma right after lv2:Plugin and a second type, the subject isn't in JUCE's form, so
    // no rewrite is offered.
    EXPECT_EQ(withPluginDescribed("<https://example.org/p>\n\ta lv2:Plugin, lv2:DelayPlugin ;\n"), std::nullopt);
}
} // namespace

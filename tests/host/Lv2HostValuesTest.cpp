// The Flyvane.lv2 bundle this build made, in a host on lilv as LV2 hosts such as Ardour and Carla
// use it: the values a host shows come only from the plug-in's patch:Set messages, and the values it
// sets come from the scale points in the bundle's description.

#include "Lv2Host.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using flyvane::test::Lv2Host;

const std::string pluginUri = "https://marrowick.net/plugins/flyvane";

std::string parameterUri(const std::string& id)
{
    return pluginUri + ":" + id;
}

// JUCE's wrapper keeps the plug-in's state as one string property: JUCE's own base64 text ("size."
// then six bits a character, lowest bit first) of the XML block the plug-in saves.
std::optional<float> savedValue(const std::string& turtle, const std::string& id)
{
    const auto key = turtle.find(pluginUri + ":StateString>");
    const auto open = turtle.find('"', key);
    const auto close = turtle.find('"', open + 1);
    const auto dot = turtle.find('.', open);

    if (key == std::string::npos || close == std::string::npos || dot > close)
        return std::nullopt;

    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::vector<unsigned char> bytes(std::stoul(turtle.substr(open + 1, dot - open - 1)), 0);
    size_t bit = 0;

    for (auto at = dot + 1; at < close; ++at, bit += 6)
        for (size_t k = 0; k < 6; ++k)
            if (((alphabet.find(turtle[at]) >> k) & 1u) != 0 && (bit + k) / 8 < bytes.size())
                bytes[(bit + k) / 8] |= static_cast<unsigned char>(1u << ((bit + k) % 8));

    // Four bytes of magic number and four of length before the XML text.
    if (bytes.size() <= 8)
        return std::nullopt;

    pugi::xml_document xml;

    if (!xml.load_buffer(bytes.data() + 8, bytes.size() - 8))
        return std::nullopt;

    const auto parameter = xml.document_element().find_child_by_attribute("PARAM", "id", id.c_str());
    return parameter ? std::optional<float>(parameter.attribute("value").as_float()) : std::nullopt;
}

class Lv2HostValues : public testing::Test
{
protected:
    // The bundles this build made, unless LV2_PATH names others (an installed copy, say).
    static void SetUpTestSuite()
    {
        ::setenv("LV2_PATH", FLYVANE_BUILT_LV2_DIR, 0);
    }

    void SetUp() override
    {
        ASSERT_TRUE(host.foundPlugin()) << "no " << pluginUri << " on LV2_PATH";

        for (const auto& uri : host.writableParameters())
            parameters.push_back(host.map(uri));

        ASSERT_GE(parameters.size(), 18u);
    }

    // What an instance announced, by parameter ID.
    std::map<std::string, float> byId(const std::map<LV2_URID, float>& sent)
    {
        std::map<std::string, float> result;

        for (const auto& [urid, value] : sent)
            result[host.unmap(urid).substr(pluginUri.size() + 1)] = value;

        return result;
    }

    void expectEveryParameterIn(const std::map<LV2_URID, float>& sent)
    {
        for (const auto urid : parameters)
            EXPECT_EQ(sent.count(urid), 1u) << "no patch:Set for " << host.unmap(urid);
    }

    Lv2Host host { pluginUri };
    std::vector<LV2_URID> parameters;
};

// A host sets a choice from the value of the point the user picks, so each point holds the value the
// parameter takes: the index for a choice, 0 and 1 for a switch.
TEST_F(Lv2HostValues, ScalePointsHoldTheParametersOwnValues)
{
    struct Point
    {
        const char* id;
        const char* label;
        float value;
    };
    const Point points[] = {
        { "speedBpm", "1/64 T", 0.0f },  { "speedBpm", "1/8", 10.0f }, { "speedBpm", "1 BAR", 18.0f },
        { "speedBpm", "8 BARS", 21.0f }, { "start", "Loop", 0.0f },    { "start", "Bars", 1.0f },
        { "start", "Cue", 2.0f },        { "speedSync", "On", 1.0f },  { "path", "Orbit", 1.0f },
    };

    for (const auto& point : points)
    {
        SCOPED_TRACE(std::string(point.id) + " " + point.label);
        const auto found = host.scalePoints(parameterUri(point.id));
        ASSERT_EQ(found.count(point.label), 1u);
        EXPECT_EQ(found.at(point.label), point.value);
    }

    // Every parameter with points: one point for each whole step from its minimum to its maximum.
    auto withPoints = 0;

    for (const auto urid : parameters)
    {
        const auto uri = host.unmap(urid);
        const auto found = host.scalePoints(uri);

        if (found.empty())
            continue;

        SCOPED_TRACE(uri);
        ++withPoints;
        const auto minimum = host.declaredNumber(uri, LV2_CORE__minimum);
        const auto maximum = host.declaredNumber(uri, LV2_CORE__maximum);
        ASSERT_EQ(found.size(), static_cast<size_t>(maximum - minimum) + 1);
        std::vector<bool> seen(found.size(), false);

        for (const auto& [label, value] : found)
        {
            ASSERT_EQ(value, std::floor(value)) << label;
            ASSERT_GE(value, minimum) << label;
            ASSERT_LE(value, maximum) << label;
            seen[static_cast<size_t>(value - minimum)] = true;
        }

        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    }

    EXPECT_GE(withPoints, 7);
}

// Hosts show the values the plug-in sends, so it sends every one after being inserted, without
// being asked, and each at its default.
TEST_F(Lv2HostValues, AFreshInstanceSendsEveryParameterAtItsDefault)
{
    Lv2Host::Instance instance(host);
    ASSERT_TRUE(instance.isValid());

    const auto sent = instance.runUntilSent(parameters);
    expectEveryParameterIn(sent);

    for (const auto& [urid, value] : sent)
        EXPECT_EQ(value, host.declaredNumber(host.unmap(urid), LV2_CORE__default)) << host.unmap(urid);

    const auto values = byId(sent);
    EXPECT_EQ(values.at("speedFree"), 1000.0f);
    EXPECT_EQ(values.at("speedSync"), 1.0f);
    EXPECT_EQ(values.at("speedBpm"), 10.0f);
}

// After a session reload or a preset, the host shows what the plug-in now holds: every parameter
// comes again, the ones the restore left unchanged too.
TEST_F(Lv2HostValues, RestoringAStateOrAPresetSendsEveryParameterAgain)
{
    LilvState* fromSession = nullptr;
    {
        Lv2Host::Instance saved(host);
        ASSERT_TRUE(saved.isValid());
        saved.runUntilSent(parameters);
        saved.run({ { host.map(parameterUri("angle")), 270.0f },
                    { host.map(parameterUri("speedFree")), 5000.0f },
                    { host.map(parameterUri("speedSync")), 0.0f },
                    { host.map(parameterUri("start")), 2.0f } });
        fromSession = saved.saveState();
    }

    struct Restore
    {
        const char* what;
        LilvState* state;
        std::map<std::string, float> expected;
    };
    const Restore restores[] = {
        { "a session's state",
          fromSession,
          { { "angle", 270.0f },
            { "speedFree", 5000.0f },
            { "speedSync", 0.0f },
            { "start", 2.0f },
            { "vol", 50.0f },
            { "speedBpm", 10.0f } } },
        { "the preset Jet Fly-By",
          host.presetState("Jet Fly-By"),
          { { "angle", 60.0f },
            { "speedFree", 4500.0f },
            { "vol", 5.0f },
            { "pitch", 85.0f },
            { "verb", 40.0f },
            { "output", 2.0f } } },
    };

    for (const auto& restore : restores)
    {
        SCOPED_TRACE(restore.what);
        ASSERT_NE(restore.state, nullptr);
        Lv2Host::Instance instance(host);
        ASSERT_TRUE(instance.isValid());
        instance.runUntilSent(parameters);

        instance.restore(restore.state);
        const auto sent = instance.runUntilSent(parameters);
        expectEveryParameterIn(sent);
        const auto values = byId(sent);

        for (const auto& [id, value] : restore.expected)
            EXPECT_NEAR(values.at(id), value, 1.0e-3f) << id;

        lilv_state_free(restore.state);
    }
}

// A host that sets "1 BAR" from its point sets the choice the user picked.
TEST_F(Lv2HostValues, AChoiceSetFromItsScalePointIsTheOneTheUserPicked)
{
    Lv2Host::Instance instance(host);
    ASSERT_TRUE(instance.isValid());
    instance.runUntilSent(parameters);

    const auto points = host.scalePoints(parameterUri("speedBpm"));
    ASSERT_EQ(points.count("1 BAR"), 1u);
    instance.run({ { host.map(parameterUri("speedBpm")), points.at("1 BAR") } });
    instance.run();

    auto* state = instance.saveState();
    ASSERT_NE(state, nullptr);
    const auto turtle = host.stateAsTurtle(state);
    lilv_state_free(state);

    const auto held = savedValue(turtle, "speedBpm");
    ASSERT_TRUE(held.has_value()) << turtle;
    EXPECT_EQ(*held, 18.0f);
    EXPECT_EQ(savedValue(turtle, "angle"), 45.0f);
}
} // namespace

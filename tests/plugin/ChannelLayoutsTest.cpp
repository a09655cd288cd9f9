/*
 * Checks the mapping from JUCE channel sets to the engine's speaker layouts and Ambisonic orders.
 * For surround sets it checks each channel's role, checks that the whole-set mapping equals the
 * engine's own layout, and checks that the per-channel roleOf mapping agrees with it. It also
 * checks which sets get no layout and that Ambisonic sets of orders 1 to 3 hold their channels in
 * ACN order.
 */
#include "ChannelLayouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using flyvane::SpeakerLayout;
using flyvane::SpeakerRole;
using R = SpeakerRole;
using Set = juce::AudioChannelSet;
namespace layouts = flyvane::channelLayouts;

// Flattens a layout into its roles by channel index, so one EXPECT_EQ compares a whole layout and
// a failure prints every role.
std::vector<SpeakerRole> rolesOf(const SpeakerLayout& layout)
{
    std::vector<SpeakerRole> roles;

    for (int c = 0; c < layout.size(); ++c)
        roles.push_back(layout.role(c));

    return roles;
}

// JUCE orders a set's channels by their type's number, not as create...() lists them: in 7.1.4
// the height speakers come before the rear surrounds.
TEST(ChannelLayouts, JuceSurroundSetsMapToTheEngineLayoutsChannelByChannel)
{
    // One surround set, with the roles its mapped layout must give channel by channel and the
    // engine layout it must equal.
    struct Case
    {
        const char* name;
        Set set;
        std::vector<SpeakerRole> roles;
        SpeakerLayout engineLayout;
    };

    const Case cases[] = {
        { "5.1",
          Set::create5point1(),
          { R::left, R::right, R::centre, R::lowFrequency, R::leftSurround, R::rightSurround },
          SpeakerLayout::fivePointOne() },
        { "7.1",
          Set::create7point1(),
          { R::left, R::right, R::centre, R::lowFrequency, R::leftSideSurround, R::rightSideSurround,
            R::leftRearSurround, R::rightRearSurround },
          SpeakerLayout::sevenPointOne() },
        { "7.1.4",
          Set::create7point1point4(),
          { R::left, R::right, R::centre, R::lowFrequency, R::leftSideSurround, R::rightSideSurround, R::leftTopFront,
            R::rightTopFront, R::leftTopRear, R::rightTopRear, R::leftRearSurround, R::rightRearSurround },
          SpeakerLayout::sevenPointOnePointFour() },
    };

    for (const auto& c : cases)
    {
        const auto layout = layouts::speakerLayoutOf(c.set);
        ASSERT_TRUE(layout.has_value()) << c.name;
        EXPECT_EQ(rolesOf(*layout), c.roles) << c.name;
        EXPECT_EQ(*layout, c.engineLayout) << c.name;

        // Each channel type mapped on its own by roleOf must give the role the whole-set mapping
        // put at that index, so the two mappings cannot drift apart.
        for (int channel = 0; channel < c.set.size(); ++channel)
            EXPECT_EQ(layouts::roleOf(c.set.getTypeOfChannel(channel)), layout->role(channel)) << c.name << channel;

        // A surround set is never taken for an Ambisonic one.
        EXPECT_FALSE(layouts::ambisonicOrderOf(c.set).has_value()) << c.name;
    }

    // Pins the JUCE ordering the role lists above rely on: index 6 is a top front speaker and
    // index 10 a rear surround.
    EXPECT_EQ(Set::create7point1point4().getTypeOfChannel(6), Set::topFrontLeft);
    EXPECT_EQ(Set::create7point1point4().getTypeOfChannel(10), Set::leftSurroundRear);
}

TEST(ChannelLayouts, SetsWithAChannelTheEngineHasNoRoleForHaveNoSpeakerLayout)
{
    // None of these gets a layout: discrete channels, Ambisonic sets, surround formats with
    // channel types outside the engine's roles, and the disabled set with no channels.
    for (const auto& set : { Set::discreteChannels(6), Set::ambisonic(1), Set::ambisonic(3), Set::create7point1point6(),
                             Set::create7point1SDDS(), Set::create6point1(), Set::disabled() })
        EXPECT_FALSE(layouts::speakerLayoutOf(set).has_value()) << set.getDescription();

    // Stereo maps to left and right, and mono to the centre role alone.
    EXPECT_EQ(rolesOf(*layouts::speakerLayoutOf(Set::stereo())), (std::vector<SpeakerRole> { R::left, R::right }));
    EXPECT_EQ(rolesOf(*layouts::speakerLayoutOf(Set::mono())), std::vector<SpeakerRole> { R::centre });
}

// The encoder writes ACN n to channel n: JUCE's Ambisonic sets hold ACN 0, 1, 2 ... in that order.
TEST(ChannelLayouts, AmbisonicSetsOfFirstToThirdOrderGiveTheirOrderWithChannelsInAcnOrder)
{
    // ACN 0 to 15, the 16 channels a third-order set holds.
    const std::vector<Set::ChannelType> acn { Set::ambisonicACN0,  Set::ambisonicACN1,  Set::ambisonicACN2,
                                              Set::ambisonicACN3,  Set::ambisonicACN4,  Set::ambisonicACN5,
                                              Set::ambisonicACN6,  Set::ambisonicACN7,  Set::ambisonicACN8,
                                              Set::ambisonicACN9,  Set::ambisonicACN10, Set::ambisonicACN11,
                                              Set::ambisonicACN12, Set::ambisonicACN13, Set::ambisonicACN14,
                                              Set::ambisonicACN15 };

    for (int order = 1; order <= 3; ++order)
    {
        const auto set = Set::ambisonic(order);
        // An order-n set holds (n+1)^2 channels: 4, 9 and 16 for orders 1 to 3.
        ASSERT_EQ(set.size(), (order + 1) * (order + 1));
        EXPECT_EQ(layouts::ambisonicOrderOf(set), order);

        for (int channel = 0; channel < set.size(); ++channel)
            EXPECT_EQ(set.getTypeOfChannel(channel), acn[static_cast<size_t>(channel)]) << order;
    }

    // Orders 0 and 4 fall outside the supported range. Four discrete or quadraphonic channels are
    // not Ambisonic even at the first-order count.
    for (const auto& set :
         { Set::ambisonic(0), Set::ambisonic(4), Set::discreteChannels(4), Set::quadraphonic(), Set::stereo() })
        EXPECT_FALSE(layouts::ambisonicOrderOf(set).has_value()) << set.getDescription();
}
} // namespace

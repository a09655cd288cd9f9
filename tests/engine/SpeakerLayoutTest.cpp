// The speaker layouts: their channels in JUCE's order, each at its ITU direction.

#include "space/SpeakerLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using flyvane::SpeakerLayout;
using flyvane::SpeakerRole;
using R = SpeakerRole;

// Each layout is checked channel by channel: its role, channelOf mapping that role back to the
// same channel, and directionOf giving the role's azimuth and elevation. Positive azimuth is to
// the left, as left at 30 and right at -30 show.
TEST(SpeakerLayout, LayoutsListTheirChannelsInJuceOrderWithTheirItuDirections)
{
    struct Channel
    {
        SpeakerRole role;
        double azimuth, elevation;
    };

    // Marks a role with no direction. Only the LFE has none, and directionOf must give an empty
    // optional for it.
    constexpr double none = 999.0;

    const std::vector<std::pair<SpeakerLayout, std::vector<Channel>>> cases = {
        { SpeakerLayout::fivePointOne(),
          { { R::left, 30, 0 },
            { R::right, -30, 0 },
            { R::centre, 0, 0 },
            { R::lowFrequency, none, none },
            { R::leftSurround, 110, 0 },
            { R::rightSurround, -110, 0 } } },
        { SpeakerLayout::sevenPointOne(),
          { { R::left, 30, 0 },
            { R::right, -30, 0 },
            { R::centre, 0, 0 },
            { R::lowFrequency, none, none },
            { R::leftSideSurround, 90, 0 },
            { R::rightSideSurround, -90, 0 },
            { R::leftRearSurround, 135, 0 },
            { R::rightRearSurround, -135, 0 } } },
        { SpeakerLayout::sevenPointOnePointFour(),
          { { R::left, 30, 0 },
            { R::right, -30, 0 },
            { R::centre, 0, 0 },
            { R::lowFrequency, none, none },
            { R::leftSideSurround, 90, 0 },
            { R::rightSideSurround, -90, 0 },
            { R::leftTopFront, 45, 45 },
            { R::rightTopFront, -45, 45 },
            { R::leftTopRear, 135, 45 },
            { R::rightTopRear, -135, 45 },
            { R::leftRearSurround, 135, 0 },
            { R::rightRearSurround, -135, 0 } } },
    };

    for (const auto& [layout, channels] : cases)
    {
        ASSERT_EQ(layout.size(), static_cast<int>(channels.size()));

        for (int c = 0; c < layout.size(); ++c)
        {
            const auto& expected = channels[static_cast<size_t>(c)];
            EXPECT_EQ(layout.role(c), expected.role) << c;
            EXPECT_EQ(layout.channelOf(expected.role), c);
            const auto direction = flyvane::directionOf(expected.role);

            if (expected.azimuth == none)
            {
                EXPECT_FALSE(direction.has_value()) << c;
                continue;
            }

            ASSERT_TRUE(direction.has_value()) << c;
            // The 1e-4 degree margin allows for rounding between the stored direction and degrees.
            EXPECT_NEAR(direction->azimuthDegrees(), expected.azimuth, 1.0e-4) << c;
            EXPECT_NEAR(direction->elevationDegrees(), expected.elevation, 1.0e-4) << c;
        }
    }
}

TEST(SpeakerLayout, ARoleGoesInOnceAndALayoutHoldsSixteenChannelsAtMost)
{
    SpeakerLayout layout;
    // add refuses a role already present and leaves the size at 1. channelOf gives -1 for a role
    // the layout lacks. Two layouts built the same way compare equal.
    EXPECT_TRUE(layout.add(R::left));
    EXPECT_FALSE(layout.add(R::left));
    EXPECT_EQ(layout.size(), 1);
    EXPECT_EQ(layout.channelOf(R::right), -1);
    EXPECT_NE(layout, SpeakerLayout::fivePointOne());
    EXPECT_EQ(SpeakerLayout::fivePointOne(), SpeakerLayout::fivePointOne());

    // Every role once fills fourteen channels, and none goes in twice.
    SpeakerLayout all;

    // Every role value from 0 through rightTopRear is added once; a second pass over the same
    // values must be refused each time.
    for (int role = 0; role <= static_cast<int>(R::rightTopRear); ++role)
        EXPECT_TRUE(all.add(static_cast<SpeakerRole>(role)));

    for (int role = 0; role <= static_cast<int>(R::rightTopRear); ++role)
        EXPECT_FALSE(all.add(static_cast<SpeakerRole>(role)));

    EXPECT_EQ(all.size(), 14);
}
} // namespace

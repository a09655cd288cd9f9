/*
 * Checks, by reading pixels of rendered pictures, how the course view draws the sound outside
 * plain Stereo: the Binaural view from above with the head and the course as heard, how Height
 * lifts the ring, and the speakers or sphere drawn round the head for each output format. Each
 * test starts from a fresh processor whose pass is 1000 samples long and halfway through, so
 * pictures are taken at mid-pass unless a test moves the position. Parameters are set through
 * flyvane::test::setParameter, pictures come from the shared EditorPictures helpers, and a failed
 * check writes the picture out for review.
 */
#include "BinaryData.h"
#include "CourseView.h"
#include "EditorControls.h"
#include "EditorPictures.h"
#include "MotionDisplay.h"
#include "ParameterValues.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Editor = FlyvaneAudioProcessorEditor;
namespace pics = flyvane::pictures;
namespace controls = flyvane::controls;

// The brightest of a pixel's 3 x 3 neighbourhood, by its darkest channel: white lines count,
// the blue artwork does not.
int whiteness(const juce::Image& image, juce::Point<float> at)
{
    // Takes the darkest channel of each of the nine pixels and keeps the largest, so one white
    // pixel beside the point is enough: a white (255, 255, 255) neighbour gives 255, while a blue
    // one such as (40, 90, 200) gives only 40. Coordinates are truncated toward zero before the
    // neighbours are read.
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto p = image.getPixelAt(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
            best = juce::jmax(best, static_cast<int>(juce::jmin(p.getRed(), p.getGreen(), p.getBlue())));
        }
    return best;
}

// The most opaque of the same 3 x 3 neighbourhood; 0 means each of the nine pixels is fully
// transparent, so nothing at all was drawn there.
int alphaNear(const juce::Image& image, juce::Point<float> at)
{
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmax(
                best, static_cast<int>(
                          image.getPixelAt(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy).getAlpha()));
    return best;
}

// gui is declared before processor, so JUCE is initialised before the processor is built and shut
// down only after it is destroyed. The processor is given the editor's create function, and the
// tests cast what createEditor returns to Editor.
class CourseViewPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Length is set before position; 500 of 1000 puts the source at mid-pass.
        processor.engine().pass().length = 1000;
        processor.engine().pass().position = 500;
    }

    void set(const juce::String& id, float value)
    {
        flyvane::test::setParameter(processor, id, value);
    }

    // HasFailure stays true for the rest of the test once any check has failed, so later loop
    // cases also write their pictures; saveForReview deletes an existing file of that name first,
    // so a later case under the same name replaces an earlier one.
    void keepIfFailed(const juce::Image& image, const juce::String& name)
    {
        if (HasFailure())
            std::cout << "picture written to " << pics::saveForReview(image, name) << std::endl;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FlyvaneAudioProcessor processor { FlyvaneAudioProcessorEditor::create };
};

TEST_F(CourseViewPixels, BinauralDrawsTheHeadAndTheCourseAsHeardInsteadOfTheLine)
{
    struct Case
    {
        float angle, distance, height, path;
    };
    // Five mixes of angle, distance, height and path, with path at both 0 and 1 and heights off
    // ear level, so the course as heard is checked in several places rather than one.
    const Case cases[] = {
        { 45.0f, 25.0f, 0.0f, 0.0f }, { 0.0f, 50.0f, 0.0f, 0.0f },    { 200.0f, 10.0f, 30.0f, 0.0f },
        { 45.0f, 40.0f, 0.0f, 1.0f }, { 300.0f, 50.0f, 60.0f, 1.0f },
    };

    // The background stretched to 800 x 500 on a cleared image: the reference for pixels where
    // only the artwork should show. The inner braces end the Graphics before the image is read.
    juce::Image artwork(juce::Image::ARGB, 800, 500, true);
    {
        juce::Graphics g(artwork);
        g.drawImage(juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize),
                    juce::Rectangle<float>(800.0f, 500.0f), juce::RectanglePlacement::stretchToFit);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.angle) + " deg " + juce::String(c.distance) + " % height " +
                     juce::String(c.height) + " path " + juce::String(c.path));
        set(angleID, c.angle);
        set(distanceID, c.distance);
        set(heightID, c.height);
        set(pathID, c.path);

        // Today's line in Stereo; the view from above in Binaural.
        set(spaceID, 0.0f);
        // A new editor is made for each case after its parameters are set, and the same editor is
        // pictured before and after Space changes, so both snapshots share one layout.
        const auto editor = std::unique_ptr<Editor>(dynamic_cast<Editor*>(processor.createEditor()));
        const auto stereo = pics::snapshot(*editor);
        set(spaceID, 1.0f);
        const auto binaural = pics::snapshot(*editor);

        // get throws when no CourseView with this ID exists under the editor. The view's position
        // in its parent turns view coordinates into the snapshot's, which covers the whole editor.
        auto& view = controls::get<flyvane::CourseView>(*editor, "courseView");
        const auto origin = view.getBoundsInParent().getPosition().toFloat();
        const auto course = view.currentCourse();

        // The head: black inside a white outline, at the middle of the old course.
        const auto head = origin + view.listener();
        // At the centre every neighbour must be near black (darkest channel at most 10), while 9
        // pixels to the right the outline must reach at least 180.
        EXPECT_NEAR(head.x, 400.0f, 1.0f);
        EXPECT_NEAR(head.y, 224.0f, 1.0f);
        EXPECT_LE(whiteness(binaural, head), 10);
        EXPECT_GE(whiteness(binaural, head + juce::Point<float>(9.0f, 0.0f)), 180);

        // The course where the listener hears the sound, seen from above.
        for (const auto s : { -0.45, -0.3, -0.15, 0.15, 0.3 })
            EXPECT_GE(whiteness(binaural, origin + view.toView(course.positionAt(s))), 120) << s;

        // Near its ends, the old line is gone: the artwork shows alone.
        const auto line = flyvane::MotionDisplay::courseForAngle(c.angle);
        // At 3 % and 97 % along the Stereo line the stereo picture must be white, which proves the
        // point lies on the line; the binaural 3 x 3 patch there must then match the artwork
        // within 6 per channel. A point at (200.7, 150.2) gives the patch x 199 to 201, y 149 to
        // 151.
        for (const auto along : { 0.03f, 0.97f })
        {
            const auto point = line.getPointAlongLineProportionally(along);
            EXPECT_GE(whiteness(stereo, point), 120) << along;
            const auto at = point.toInt();
            const juce::Rectangle<int> pixel(at.x - 1, at.y - 1, 3, 3);
            EXPECT_LE(pics::maxPixelDifference(binaural.getClippedImage(pixel), artwork.getClippedImage(pixel)), 6)
                << along;
        }

        keepIfFailed(binaural, "binaural-view");
    }
}

// The ring test runs in Binaural; the second part then compares Stereo with the plain reference
// painting.
TEST_F(CourseViewPixels, HeightRaisesTheRingTowardTheEyeAndStereoStaysAsToday)
{
    set(spaceID, 1.0f);
    const auto editor = std::unique_ptr<Editor>(dynamic_cast<Editor*>(processor.createEditor()));
    auto& view = controls::get<flyvane::CourseView>(*editor, "courseView");

    // At mid-pass a line is at its nearest point, which Height lifts to its own elevation.
    for (const auto height : { 0.0f, 30.0f, 60.0f, 90.0f })
    {
        set(heightID, height);
        // The second member must follow 10 + 14 sin(height) within 0.05: height 0 gives 10, 30
        // gives 17 and 90 gives 24.
        const auto ring = view.ring();
        ASSERT_TRUE(ring.has_value());
        EXPECT_NEAR(ring->second, 10.0f + 14.0f * std::sin(juce::degreesToRadians(height)), 0.05f) << height;
    }

    // Back in Stereo, the picture is today's to the pixel.
    set(heightID, 0.0f);
    set(spaceID, 0.0f);
    // Position 250 of 1000 is a quarter pass. plainPicture is drawn for angle 45 and nothing in
    // this test sets the angle, so the match holds only while the angle parameter is 45 here; the
    // difference ignores alpha and must stay within 4 per channel.
    processor.engine().pass().position = 250;
    const auto ours = pics::paintEditorLayer(*editor);
    const auto plain = pics::plainPicture(800, 500, 45.0f, 250, 1000);
    EXPECT_LE(pics::maxPixelDifference(ours, plain), 4);
    EXPECT_FALSE(view.isVisible());
    keepIfFailed(ours, "stereo-again");
}

TEST_F(CourseViewPixels, SpeakersShowAtTheirDirectionsAndAmbisonicsAsASphere)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set set;
        std::vector<float> emptyAzimuths; // where no speaker stands
    };
    const Case cases[] = {
        { "5.1", Set::create5point1(), { 180.0f, 70.0f, -70.0f } },
        { "7.1", Set::create7point1(), { 180.0f, 60.0f, -60.0f } },
        { "7.1.4", Set::create7point1point4(), { 180.0f, 65.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each view is built on its own, outside any editor, on the processor's parameters and
        // pass counters, so snapshot coordinates are the view's own and need no origin.
        flyvane::CourseView view(processor.apvts, processor.engine().pass().position, processor.engine().pass().length);
        view.setBounds(0, 0, 276, 280);
        const auto format = flyvane::OutputFormat::of(c.set);
        ASSERT_EQ(format.kind, flyvane::OutputFormat::Kind::speakers);
        view.setOutputFormat(format);
        const auto picture = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);

        int drawn = 0;
        // Channels without a direction are skipped; the count afterwards must be one less than the
        // channel count.
        for (int channel = 0; channel < format.speakers.size(); ++channel)
        {
            const auto direction = flyvane::directionOf(format.speakers.role(channel));
            if (!direction)
                continue;

            // Ear-level speakers on the ring in white, raised ones nearer the head in grey.
            const auto elevation = static_cast<float>(direction->elevationDegrees());
            // The expected point moves from the listener toward the ear-level point of the same
            // azimuth by radius / pixelsPerLength, where radius shrinks with elevation: 0 degrees
            // keeps the full outputRadius, 45 degrees keeps about 0.71 of it.
            const auto radius = flyvane::CourseView::outputRadius * std::cos(juce::degreesToRadians(elevation));
            const auto at = view.toView(flyvane::Direction::fromDegrees(direction->azimuthDegrees(), 0.0)) *
                                (radius / flyvane::CourseView::pixelsPerLength) +
                            view.listener() * (1.0f - radius / flyvane::CourseView::pixelsPerLength);
            const auto colour = picture.getPixelAt(static_cast<int>(at.x), static_cast<int>(at.y));
            EXPECT_GE(colour.getAlpha(), 200) << channel;
            // Red above 200 exactly when the speaker is below 1 degree of elevation.
            EXPECT_EQ(colour.getRed() > 200, elevation < 1.0f) << channel;
            ++drawn;
        }
        EXPECT_EQ(drawn, format.speakers.size() - 1) << "all but the LFE";

        for (const auto azimuth : c.emptyAzimuths)
        {
            // At the full outputRadius along an azimuth with no speaker, all nine pixels round the
            // point must be fully transparent.
            const auto at =
                view.listener() + (view.toView(flyvane::Direction::fromDegrees(azimuth, 0.0)) - view.listener()) *
                                      (flyvane::CourseView::outputRadius / flyvane::CourseView::pixelsPerLength);
            EXPECT_EQ(alphaNear(picture, at), 0) << azimuth;
        }
        keepIfFailed(picture, juce::String("speakers-") + c.name);
    }

    // Ambisonics: a sphere round the head; stereo: nothing out there.
    for (const auto ambisonic : { true, false })
    {
        flyvane::CourseView view(processor.apvts, processor.engine().pass().position, processor.engine().pass().length);
        view.setBounds(0, 0, 276, 280);
        // A third-order ambisonic set against plain stereo: at every 30 degrees round the head at
        // outputRadius the picture must be opaque beyond 100 exactly when ambisonic.
        view.setOutputFormat(flyvane::OutputFormat::of(ambisonic ? Set::ambisonic(3) : Set::stereo()));
        const auto picture = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);

        for (float azimuth = 0.0f; azimuth < 360.0f; azimuth += 30.0f)
        {
            const auto at =
                view.listener() + (view.toView(flyvane::Direction::fromDegrees(azimuth, 0.0)) - view.listener()) *
                                      (flyvane::CourseView::outputRadius / flyvane::CourseView::pixelsPerLength);
            EXPECT_EQ(alphaNear(picture, at) > 100, ambisonic) << azimuth << (ambisonic ? " ambisonic" : " stereo");
        }
        keepIfFailed(picture, ambisonic ? "ambisonic-view" : "stereo-view");
    }
}
} // namespace

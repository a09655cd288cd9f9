/*
 * Draws a LevelEnvelope into a fixed-size image: a dB grid in the left margin, a time grid along
 * the bottom, a filled and stroked RMS curve per channel, and a title with a legend in the header.
 * draw gives the whole plot area to levels. drawAmbisonic splits it into a panel for W's level
 * above and a panel below where the AmbisonicDirection's azimuth and elevation appear as dots.
 * Both place column i at x = left + i + 0.5, so the envelope needs one column per pixel of the
 * area. Curves and dots are clipped to their panel, and the frame and header are drawn last, over
 * them.
 */
#include "LevelPlot.h"

#include "BinaryData.h"

#include <array>
#include <cmath>
#include <vector>

namespace flyvane::render
{
namespace
{
// The level axis runs from -60 dB at the bottom to 0 dB at the top, with a line every 12 dB: six
// lines, 0 down to -60.
constexpr float floorDb = -60.0f;
constexpr float ceilingDb = 0.0f;
constexpr float gridStepDb = 12.0f;
// These margins leave a plot area 1200 - 64 - 24 = 1112 px wide and 400 - 44 - 40 = 316 px high.
constexpr int marginLeft = 64, marginRight = 24, marginTop = 44, marginBottom = 40;

const juce::Colour background { 0xff16181d };
const juce::Colour gridColour = juce::Colours::white.withAlpha(0.12f);
const juce::Colour labelColour { 0xffb8bcc6 };
const std::array<juce::Colour, 2> channelColours { juce::Colour { 0xff00d1ff }, juce::Colour { 0xffff8a3d } };
const juce::Colour azimuthColour = channelColours[1];
const juce::Colour elevationColour { 0xffc8ffc8 }; // paler than any curve, which a test relies on

// Left and right keep their colours; more channels go round the colour wheel.
juce::Colour colourOf(int channel, int numChannels)
{
    // The index is clamped because the array holds two colours, so a channel above 1 reuses the
    // second one.
    if (numChannels <= 2)
        return channelColours[static_cast<size_t>(juce::jmin(channel, 1))];

    // Hues are spaced evenly around the wheel. With 6 channels, channel 3 gets hue 0.5.
    return juce::Colour::fromHSV(static_cast<float>(channel) / static_cast<float>(numChannels), 0.75f, 1.0f, 1.0f);
}

juce::Font makeFont(float height, bool bold)
{
    // The typefaces are static, so they are created on the first call and shared by every later
    // font.
    static const auto regular =
        juce::Typeface::createSystemTypefaceFor(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static const auto heavy =
        juce::Typeface::createSystemTypefaceFor(BinaryData::DMSansBold_ttf, BinaryData::DMSansBold_ttfSize);
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(bold ? heavy : regular).withHeight(height));
#else
    return juce::Font(bold ? heavy : regular).withHeight(height);
#endif
}

// A tick spacing of 1, 2 or 5 times a power of ten that gives at most about a dozen ticks.
double timeStep(double seconds)
{
    // rough is a twelfth of the duration, at least 1 ms. For 30 s it is 2.5, so power is 1 and the
    // first factor reaching 2.5 is 5: ticks every 5 s, seven in all from 0 to 30.
    const auto rough = juce::jmax(seconds / 12.0, 1.0e-3);
    const auto power = std::pow(10.0, std::floor(std::log10(rough)));

    for (const auto factor : { 1.0, 2.0, 5.0, 10.0 })
        if (factor * power >= rough)
            return factor * power;

    return 10.0 * power;
}

juce::String secondsText(double seconds, double step)
{
    // Decimals follow the step: a 5 s step prints "10 s", 0.2 prints "0.4 s", and 0.05 prints
    // "0.15 s".
    const auto decimals = step >= 1.0 ? 0 : (step >= 0.1 ? 1 : 2);
    return juce::String(seconds, decimals) + " s";
}

float levelToY(float rms, juce::Rectangle<float> area)
{
    // Silence converts to floorDb and lands on the bottom edge. Levels above 0 dB are clamped to
    // the top.
    const auto db = juce::jlimit(floorDb, ceilingDb, juce::Decibels::gainToDecibels(rms, floorDb));
    // 0 dB maps to the top and -60 dB to the bottom, so -30 dB sits halfway.
    return juce::jmap(db, ceilingDb, floorDb, area.getY(), area.getBottom());
}

void drawLevelGrid(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setFont(makeFont(13.0f, false));

    // 12 divides 60 exactly, so the float loop reaches -60 and draws the bottom line.
    for (auto db = ceilingDb; db >= floorDb; db -= gridStepDb)
    {
        const auto y = juce::jmap(db, ceilingDb, floorDb, area.getY(), area.getBottom());
        g.setColour(gridColour);
        g.drawHorizontalLine(juce::roundToInt(y), area.getX(), area.getRight());
        g.setColour(labelColour);
        // The label is right-aligned in the left margin and ends 8 px before the area.
        g.drawText(juce::String(juce::roundToInt(db)) + " dB",
                   juce::Rectangle<float>(0.0f, y - 8.0f, area.getX() - 8.0f, 16.0f),
                   juce::Justification::centredRight);
    }
}

// Lines at the time ticks over the area, and their labels under it where asked.
void drawTimeGrid(juce::Graphics& g, juce::Rectangle<float> area, double duration, bool labels)
{
    if (duration <= 0.0)
        return;

    g.setFont(makeFont(13.0f, false));
    const auto step = timeStep(duration);

    // The tolerance lets a tick that falls exactly on the duration survive rounding in step * i,
    // so the last line is drawn at the right edge.
    for (int i = 0;; ++i)
    {
        const auto t = step * i;

        if (t > duration + 1.0e-9)
            break;

        const auto x = area.getX() + static_cast<float>(t / duration) * area.getWidth();
        g.setColour(gridColour);
        g.drawVerticalLine(juce::roundToInt(x), area.getY(), area.getBottom());

        if (labels)
        {
            g.setColour(labelColour);
            g.drawText(secondsText(t, step), juce::Rectangle<float>(x - 40.0f, area.getBottom() + 6.0f, 80.0f, 16.0f),
                       juce::Justification::centred);
        }
    }
}

float angleToY(float degrees, juce::Rectangle<float> area)
{
    // +180° maps to the top and -180° to the bottom; angles outside that range are clamped.
    return juce::jmap(juce::jlimit(-180.0f, 180.0f, degrees), 180.0f, -180.0f, area.getY(), area.getBottom());
}

void drawAngleGrid(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setFont(makeFont(13.0f, false));

    // Five lines: 180, 90, 0, -90 and -180 degrees.
    for (auto degrees = 180; degrees >= -180; degrees -= 90)
    {
        const auto y = angleToY(static_cast<float>(degrees), area);
        g.setColour(gridColour);
        g.drawHorizontalLine(juce::roundToInt(y), area.getX(), area.getRight());
        g.setColour(labelColour);
        g.drawText(juce::String(degrees) + juce::String::fromUTF8("\xc2\xb0"),
                   juce::Rectangle<float>(0.0f, y - 8.0f, area.getX() - 8.0f, 16.0f),
                   juce::Justification::centredRight);
    }
}

juce::Path levelCurve(const LevelEnvelope& envelope, int channel, juce::Rectangle<float> area)
{
    juce::Path curve;

    for (int column = 0; column < envelope.getNumColumns(); ++column)
    {
        // Each column is centred on its own pixel, which only lines up when the envelope's column
        // count equals the area's width.
        const auto x = area.getX() + static_cast<float>(column) + 0.5f;
        const auto y = levelToY(envelope.rms(channel, column), area);

        if (column == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }

    return curve;
}

void drawCurves(juce::Graphics& g, const LevelEnvelope& envelope, juce::Rectangle<float> area, int numChannels)
{
    // drawAmbisonic passes 1 here, so only channel 0, W, is drawn, in the single-channel colour.
    for (int channel = 0; channel < juce::jmin(numChannels, envelope.getNumChannels()); ++channel)
    {
        const auto curve = levelCurve(envelope, channel, area);
        // The fill is a copy closed down to the bottom corners so the area under the curve gets
        // shaded. The stroke uses the open curve, so no edge is drawn along the bottom.
        auto filled = curve;
        filled.lineTo(area.getRight(), area.getBottom());
        filled.lineTo(area.getX(), area.getBottom());
        filled.closeSubPath();

        const auto colour = colourOf(channel, numChannels);
        // Fills are fainter with more than two channels because more of them overlap.
        g.setColour(colour.withAlpha(numChannels > 2 ? 0.05f : 0.16f));
        g.fillPath(filled);
        g.setColour(colour);
        g.strokePath(curve, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

struct LegendEntry
{
    juce::String name;
    juce::Colour colour;
};

void drawHeader(juce::Graphics& g, const juce::String& title, const std::vector<LegendEntry>& legend)
{
    g.setColour(juce::Colours::white);
    g.setFont(makeFont(17.0f, true));
    // More than three entries switch to a compact legend and a narrower title box: 240 px instead
    // of 800, so the title stays clear of the longer legend.
    const auto many = legend.size() > 3;
    g.drawText(title, juce::Rectangle<int>(marginLeft, 10, LevelPlot::width - (many ? 960 : 400), 24),
               juce::Justification::centredLeft);

    g.setFont(makeFont(many ? 12.0f : 14.0f, false));
    auto x = static_cast<float>(LevelPlot::width - marginRight);

    // Entries are laid out from the right margin leftward, taking the last first, so they still
    // read left to right and the last one ends at the margin.
    for (auto entry = legend.rbegin(); entry != legend.rend(); ++entry)
    {
        // The text slot is measured with the 14 px font and is at least 52 px wide. The compact
        // legend uses a fixed 32 px slot instead.
        const auto textWidth =
            many ? 32.0f : juce::jmax(52.0f, makeFont(14.0f, false).getStringWidthFloat(entry->name));
        x -= textWidth;
        g.setColour(labelColour);
        g.drawText(entry->name, juce::Rectangle<float>(x, 12.0f, textWidth, 20.0f), juce::Justification::centredLeft);
        // The swatch sits in a gap left of its text: 20 px wide with 6 px to spare in the normal
        // legend, 12 px with 4 px spare in the compact one.
        x -= many ? 16.0f : 26.0f;
        g.setColour(entry->colour);
        g.fillRoundedRectangle(juce::Rectangle<float>(x, 20.0f, many ? 12.0f : 20.0f, 4.0f), 2.0f);
        x -= many ? 8.0f : 14.0f;
    }
}

std::vector<LegendEntry> channelLegend(int numChannels, juce::StringArray names)
{
    // A name count that does not match the channels falls back to defaults, so three or more
    // unnamed channels get only Left and Right in the legend.
    if (names.size() != numChannels)
        names = numChannels == 1 ? juce::StringArray { "Mono" } : juce::StringArray { "Left", "Right" };

    std::vector<LegendEntry> legend;

    for (int i = 0; i < names.size(); ++i)
        legend.push_back({ names[i], colourOf(i, numChannels) });

    return legend;
}

// The direction's azimuth and elevation as a dot per column, so that a turn through the back
// does not draw a line across the panel.
void drawAngles(juce::Graphics& g, const AmbisonicDirection& direction, juce::Rectangle<float> area)
{
    for (int column = 0; column < direction.getNumColumns(); ++column)
    {
        const auto angles = direction.at(column);

        // Columns without angles are skipped and leave a gap in the dots.
        if (!angles)
            continue;

        const auto x = area.getX() + static_cast<float>(column) + 0.5f;
        g.setColour(azimuthColour);
        g.fillEllipse(x - 1.2f, angleToY(angles->azimuth, area) - 1.2f, 2.4f, 2.4f);
        g.setColour(elevationColour);
        g.fillEllipse(x - 1.2f, angleToY(angles->elevation, area) - 1.2f, 2.4f, 2.4f);
    }
}
} // namespace

// The result is 64, 44, 1112 by 316.
juce::Rectangle<float> LevelPlot::plotArea()
{
    return { static_cast<float>(marginLeft), static_cast<float>(marginTop),
             static_cast<float>(width - marginLeft - marginRight),
             static_cast<float>(height - marginTop - marginBottom) };
}

int LevelPlot::numColumns()
{
    // This is 1112, the plot area's width, so each column maps to one pixel.
    return width - marginLeft - marginRight;
}

juce::Image LevelPlot::draw(const LevelEnvelope& envelope, double sampleRate, const juce::String& title,
                            const juce::StringArray& channelNames)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);

    const auto area = plotArea();
    // A sample rate of zero or below gives a duration of 0, and drawTimeGrid then draws no time
    // grid.
    const auto duration = sampleRate > 0.0 ? static_cast<double>(envelope.getTotalSamples()) / sampleRate : 0.0;

    drawLevelGrid(g, area);
    drawTimeGrid(g, area, duration, true);
    {
        // The saved state restores the clip when the block ends, so the frame and header drawn
        // afterwards are not clipped to the area.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(area.toNearestInt());
        drawCurves(g, envelope, area, envelope.getNumChannels());
    }
    // The frame is drawn after the curves, at twice the grid's alpha, so it stays visible on top
    // of them.
    g.setColour(gridColour.withMultipliedAlpha(2.0f));
    g.drawRect(area, 1.0f);
    drawHeader(g, title, channelLegend(envelope.getNumChannels(), channelNames));
    return image;
}

juce::Image LevelPlot::drawAmbisonic(const LevelEnvelope& envelope, const AmbisonicDirection& direction,
                                     double sampleRate, const juce::String& title)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);

    const auto area = plotArea();
    // The level panel takes the top 55% of the area, 173.8 of 316 px. The angle panel starts 16 px
    // below it and runs to the area's bottom, about 126 px.
    const auto levels = area.withHeight(area.getHeight() * 0.55f);
    const auto angles = area.withTop(levels.getBottom() + 16.0f);
    const auto duration = sampleRate > 0.0 ? static_cast<double>(envelope.getTotalSamples()) / sampleRate : 0.0;

    drawLevelGrid(g, levels);
    drawAngleGrid(g, angles);
    // The upper panel gets time lines without labels; its labels would overlap the panel below.
    drawTimeGrid(g, levels, duration, false);
    drawTimeGrid(g, angles, duration, true);
    {
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(levels.toNearestInt());
        drawCurves(g, envelope, levels, 1);
    }
    {
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(angles.toNearestInt());
        drawAngles(g, direction, angles);
    }
    g.setColour(gridColour.withMultipliedAlpha(2.0f));
    g.drawRect(levels, 1.0f);
    g.drawRect(angles, 1.0f);
    // W's swatch uses colourOf(0, 1), the same colour drawCurves gives its curve.
    drawHeader(g, title, { { "W", colourOf(0, 1) }, { "Azimuth", azimuthColour }, { "Elevation", elevationColour } });
    return image;
}
} // namespace flyvane::render

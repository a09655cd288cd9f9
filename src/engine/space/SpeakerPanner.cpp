#include "space/SpeakerPanner.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
// Corner gains below -this share of their sum put the direction outside the triangle.
constexpr float outside = 1.0e-5f;
} // namespace

SpeakerPanner::SpeakerPanner(const SpeakerLayout& layout) : speakers(layout), triangles(layout)
{
    for (int c = 0; c < layout.size(); ++c)
    {
        if (const auto d = directionOf(layout.role(c)))
        {
            const auto k = static_cast<std::size_t>(c);
            speakerDirections[k] = *d;
            directional[k] = true;
        }
    }
}

namespace
{
// The run-time kernels, written once for a frame (float) or a batch of frames.

// A direction too short or not finite to have one becomes the front. Its length is kept
// otherwise: the gains are normalised in the end.
template <typename F> inline FLYVANE_INLINE void usableDirection(F& x, F& y, F& z)
{
    const auto squared = x * x + y * y + z * z;
    const auto usable = simd::both(squared > F(1.0e-30f), squared < F(1.0e30f));
    x = simd::select(usable, x, F(1.0f));
    y = simd::select(usable, y, F(0.0f));
    z = simd::select(usable, z, F(0.0f));
}

template <typename F, typename Triangle>
inline FLYVANE_INLINE std::array<F, 3> cornerGains(const Triangle& t, F x, F y, F z)
{
    std::array<F, 3> g;

    for (std::size_t j = 0; j < 3; ++j)
        g[j] = t.inverse[j][0] * x + t.inverse[j][1] * y + t.inverse[j][2] * z;

    return g;
}

// How far inside the triangle the direction lies: its smallest corner gain, against their sum.
template <typename F> inline FLYVANE_INLINE F insideBy(const std::array<F, 3>& g)
{
    return simd::lesser(simd::lesser(g[0], g[1]), g[2]) +
           outside * (simd::abs(g[0]) + simd::abs(g[1]) + simd::abs(g[2]));
}

// The channels' gains from the corner gains: negatives (just outside an edge) held at 0, the
// channels weighted, the whole scaled to unit power. sink(channel, gain) takes each.
template <typename F, typename Triangle, typename Sink>
inline FLYVANE_INLINE void channelGains(const Triangle& t, std::array<F, 3> g, Sink&& sink)
{
    for (auto& corner : g)
        corner = simd::greater(corner, F(0.0f));

    auto power = F(0.0f);

    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k)
            power = power + g[j] * t.gram[j][k] * g[k];

    // Only where the direction sits on no corner's side at all: the triangle's centre serves.
    const auto usable = power > F(1.0e-30f);
    auto even = F(0.0f);

    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k)
            even = even + F(t.gram[j][k]);

    for (auto& corner : g)
        corner = simd::select(usable, corner, F(1.0f));

    const auto scale = F(1.0f) / simd::sqrt(simd::select(usable, power, even));

    for (int n = 0; n < t.numTaps; ++n)
    {
        const auto& tap = t.taps[static_cast<std::size_t>(n)];
        sink(tap.channel, (tap.weight[0] * g[0] + tap.weight[1] * g[1] + tap.weight[2] * g[2]) * scale);
    }
}
} // namespace

int SpeakerPanner::find(float x, float y, float z, int firstGuess) const
{
    auto best = firstGuess;
    auto bestInside = -1.0e30f;

    for (int n = 0; n < triangles.size(); ++n)
    {
        const auto t = n == 0 ? firstGuess : (n <= firstGuess ? n - 1 : n);
        const auto margin = insideBy(cornerGains(triangles[t], x, y, z));

        if (margin >= 0.0f)
            return t;

        // Outside every triangle only where the layout leaves a gap: the nearest triangle serves.
        if (margin > bestInside)
        {
            bestInside = margin;
            best = t;
        }
    }

    return best;
}

void SpeakerPanner::spread(const Direction& d, float* channelGains) const
{
    auto power = 0.0f;
    const auto unit = d.normalised();

    for (std::size_t c = 0; c < static_cast<std::size_t>(speakers.size()); ++c)
    {
        if (!directional[c])
            continue;

        const auto facing =
            unit.x * speakerDirections[c].x + unit.y * speakerDirections[c].y + unit.z * speakerDirections[c].z;
        channelGains[c] = 0.5f * (1.0f + facing) + 1.0e-3f;
        power += channelGains[c] * channelGains[c];
    }

    for (std::size_t c = 0; c < static_cast<std::size_t>(speakers.size()); ++c)
        channelGains[c] = power > 0.0f ? channelGains[c] / std::sqrt(power) : 0.0f;
}

template <typename Sink> void SpeakerPanner::panFrame(DirectionRun directions, int i, int& hint, Sink&& sink) const
{
    auto x = directions.x[i], y = directions.y[i], z = directions.z[i];
    usableDirection(x, y, z);

    if (triangles.size() == 0)
    {
        std::array<float, SpeakerLayout::maxChannels> g {};
        spread({ x, y, z }, g.data());

        for (int c = 0; c < speakers.size(); ++c)
            if (directional[static_cast<std::size_t>(c)])
                sink(c, i, g[static_cast<std::size_t>(c)]);

        return;
    }

    hint = find(x, y, z, hint);
    const auto& t = triangles[hint];
    channelGains(t, cornerGains(t, x, y, z), [&](int channel, float gain) { sink(channel, i, gain); });
}

// Batches of frames that all fall in the triangle of the frame before go together; a batch where
// any does not goes frame by frame. Either way each frame gets the same triangle and the same
// arithmetic, so how frames are split into runs changes nothing.
template <typename Sink> void SpeakerPanner::panRun(DirectionRun directions, int numFrames, Sink&& sink)
{
    auto i = 0;

    if (triangles.size() > 0)
    {
        for (; i + simd::width <= numFrames; i += simd::width)
        {
            auto x = simd::load<simd::Floats>(directions.x + i), y = simd::load<simd::Floats>(directions.y + i),
                 z = simd::load<simd::Floats>(directions.z + i);
            usableDirection(x, y, z);
            const auto& t = triangles[lastTriangle];
            const auto g = cornerGains(t, x, y, z);

            if (simd::all(insideBy(g) >= simd::Floats(0.0f)))
            {
                channelGains(t, g, [&](int channel, const simd::Floats& gain) { sink(channel, i, gain); });
                continue;
            }

            for (int k = 0; k < simd::width; ++k)
                panFrame(directions, i + k, lastTriangle, sink);
        }
    }

    for (; i < numFrames; ++i)
        panFrame(directions, i, lastTriangle, sink);
}

void SpeakerPanner::gains(Direction direction, float* channelGains) const
{
    std::fill(channelGains, channelGains + speakers.size(), 0.0f);
    auto hint = 0;
    panFrame(DirectionRun { &direction.x, &direction.y, &direction.z }, 0, hint,
             [&](int channel, int, float gain) { channelGains[channel] = gain; });
}

void SpeakerPanner::gains(DirectionRun directions, int numFrames, float* const* channelGains)
{
    for (int c = 0; c < speakers.size(); ++c)
        std::fill(channelGains[c], channelGains[c] + numFrames, 0.0f);

    panRun(directions, numFrames,
           [&](int channel, int i, auto gain) FLYVANE_INLINE { simd::store(channelGains[channel] + i, gain); });
}

void SpeakerPanner::addPanned(const float* source, DirectionRun directions, float* const* outputs, int numFrames)
{
    panRun(directions, numFrames,
           [&](int channel, int i, auto gain) FLYVANE_INLINE
           {
               using F = decltype(gain);
               simd::store(outputs[channel] + i,
                           simd::load<F>(outputs[channel] + i) + simd::load<F>(source + i) * gain);
           });
}
} // namespace flyvane

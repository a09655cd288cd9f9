/*
 * Encodes a mono source into ambisonic channels of order 1 to 3, in ACN channel order with SN3D
 * weights, and adds the result to what the output buffers already hold. Each direction is first
 * normalized and then turned into one gain per channel by the harmonics. The per-frame path
 * normalizes and evaluates the harmonics for each batch of frames. The fixed-direction path
 * computes the gains once and scales the source by each of them. The constructor, channelsFor and
 * gains all clamp the order to 1..maxOrder.
 */
#include "space/AmbisonicEncoder.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
// SN3D factors of the harmonics above first order.
constexpr float root3 = 1.7320508075688772f;
constexpr float halfRoot3 = 0.8660254037844386f;
constexpr float root15 = 3.8729833462074170f;
constexpr float halfRoot15 = 1.9364916731037085f;
constexpr float rootFiveEighths = 0.7905694150420949f;
constexpr float rootThreeEighths = 0.6123724356957945f;

// The harmonics of a unit vector up to an order, in ACN order, on one frame or a batch.
template <int order, typename F> inline FLYVANE_INLINE void harmonics(F x, F y, F z, std::array<F, 16>& h)
{
    // Only the first (order + 1)^2 entries are written, for example 4 at order 1, and the rest of
    // h stays as the caller left it.
    h[0] = F(1.0f);
    h[1] = y;
    h[2] = z;
    h[3] = x;

    if constexpr (order >= 2)
    {
        const auto xx = x * x, yy = y * y, zz = z * z;
        h[4] = root3 * x * y;
        h[5] = root3 * y * z;
        h[6] = 1.5f * zz - 0.5f;
        h[7] = root3 * x * z;
        h[8] = halfRoot3 * (xx - yy);

        if constexpr (order >= 3)
        {
            const auto fiveZzLessOne = 5.0f * zz - 1.0f;
            h[9] = rootFiveEighths * y * (3.0f * xx - yy);
            h[10] = root15 * x * y * z;
            h[11] = rootThreeEighths * y * fiveZzLessOne;
            h[12] = 0.5f * z * (5.0f * zz - 3.0f);
            h[13] = rootThreeEighths * x * fiveZzLessOne;
            h[14] = halfRoot15 * z * (xx - yy);
            h[15] = rootFiveEighths * x * (xx - 3.0f * yy);
        }
    }
}

// The unit vector of a direction, or the front for one too short or not finite to have one.
template <typename F> inline FLYVANE_INLINE void unitVector(F& x, F& y, F& z)
{
    const auto squared = x * x + y * y + z * z;
    // Comparisons with NaN are false, so a NaN or infinite component also falls back to the front.
    // The select before the square root keeps it from ever seeing zero or infinity; for example,
    // (0, 0, 0) becomes (1, 0, 0).
    const auto usable = simd::both(squared > F(1.0e-30f), squared < F(1.0e30f));
    const auto scale = F(1.0f) / simd::sqrt(simd::select(usable, squared, F(1.0f)));
    x = simd::select(usable, x * scale, F(1.0f));
    y = simd::select(usable, y * scale, F(0.0f));
    z = simd::select(usable, z * scale, F(0.0f));
}

template <int order>
void addEncodedRun(const float* source, DirectionRun directions, float* const* outputs, int numFrames)
{
    constexpr std::size_t channels = (order + 1) * (order + 1);
    std::array<float*, channels> out {};
    // outputs must hold at least (order + 1)^2 pointers: 4, 9 or 16.
    std::copy(outputs, outputs + channels, out.begin());

    simd::forEachBatch(0, numFrames,
                       [&](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           auto x = simd::load<F>(directions.x + i), y = simd::load<F>(directions.y + i),
                                z = simd::load<F>(directions.z + i);
                           unitVector(x, y, z);
                           std::array<F, 16> h;
                           harmonics<order>(x, y, z, h);
                           const auto s = simd::load<F>(source + i);

                           // This adds rather than stores, so several sources can be summed into
                           // the same outputs.
                           for (std::size_t a = 0; a < channels; ++a)
                               simd::store(out[a] + i, simd::load<F>(out[a] + i) + s * h[a]);
                       });
}
} // namespace

AmbisonicEncoder::AmbisonicEncoder(int order) : ambisonicOrder(std::clamp(order, 1, maxOrder)) {}

int AmbisonicEncoder::channelsFor(int order)
{
    const auto n = std::clamp(order, 1, maxOrder) + 1;
    return n * n;
}

void AmbisonicEncoder::gains(int order, Direction direction, float* channelGains)
{
    auto x = direction.x, y = direction.y, z = direction.z;
    unitVector(x, y, z);
    std::array<float, 16> h {};

    // Every clamped order above 2 takes the third-order harmonics.
    switch (std::clamp(order, 1, maxOrder))
    {
    case 1:
        harmonics<1>(x, y, z, h);
        break;
    case 2:
        harmonics<2>(x, y, z, h);
        break;
    default:
        harmonics<3>(x, y, z, h);
        break;
    }

    // channelGains must hold channelsFor(order) floats, for example 9 at order 2.
    std::copy(h.begin(), h.begin() + channelsFor(order), channelGains);
}

void AmbisonicEncoder::addEncoded(const float* source, DirectionRun directions, float* const* outputs,
                                  int numFrames) const
{
    switch (ambisonicOrder)
    {
    case 1:
        addEncodedRun<1>(source, directions, outputs, numFrames);
        break;
    case 2:
        addEncodedRun<2>(source, directions, outputs, numFrames);
        break;
    default:
        addEncodedRun<3>(source, directions, outputs, numFrames);
        break;
    }
}

void AmbisonicEncoder::addEncoded(const float* source, Direction direction, float* const* outputs, int numFrames) const
{
    std::array<float, maxChannels> g {};
    // The gains are computed once for the whole run, so this path costs one multiply-add per
    // sample per channel instead of a normalization and a set of harmonics per batch.
    gains(ambisonicOrder, direction, g.data());

    for (int a = 0; a < numChannels(); ++a)
    {
        const auto gain = g[static_cast<std::size_t>(a)];
        // The restrict qualifiers promise the compiler that the source and each output buffer do
        // not overlap, so a caller must not pass the source among the outputs.
        auto* __restrict y = outputs[a];
        const auto* __restrict x = source;

        simd::forEachBatch(0, numFrames,
                           [=](auto f, int i) FLYVANE_INLINE
                           {
                               using F = decltype(f);
                               simd::store(y + i, simd::load<F>(y + i) + simd::load<F>(x + i) * gain);
                           });
    }
}
} // namespace flyvane

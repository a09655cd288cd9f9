#include "passes/LevelGains.h"
#include "dsp/GainStages.h"
#include "passes/LevelLaw.h"

#include "dsp/Simd.h"
#include "passes/Pass.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
using simd::Floats;

namespace
{
constexpr auto gainStride = LevelGains::stride;
static_assert(gainStride % simd::width == 0 && LevelGains::anchorFrames % gainStride == 0);

// The next gains of the sequence from the gains a stride back; short passes hold the half-pass
// point's gain at unity.
template <typename F> void continueGains(simd::Wide<F>& gain, double ratio, bool isShort, float* gains)
{
    gain = gain * ratio;
    const auto g = simd::narrow(gain);
    simd::store(gains, isShort ? simd::lesser(F(1.0f), g) : g);
}
} // namespace

void LevelGains::restart(int passLength, float depth)
{
    length = passLength;
    depthOfGains = depth;

    const auto h = static_cast<float>(passLength) * 0.5f;
    switchPoint = static_cast<int>(h);
    half = static_cast<double>(h);
    isShort = passLength < shortPassSamples;

    // Where the law reaches the floor its gain jumps to 0, which no sequence follows; settings
    // that make no sense get the formula itself.
    exactEveryFrame = !(depth > minusInfinityDb) || !std::isfinite(depth);

    // In dB the first half rises by -depth / half per frame, the second falls by as much.
    const auto rise = std::pow(10.0, -static_cast<double>(depth) / half / 20.0);
    risePowers[0] = fallPowers[0] = 1.0;

    for (int k = 1; k <= gainStride; ++k)
    {
        risePowers[k] = risePowers[k - 1] * rise;
        fallPowers[k] = fallPowers[k - 1] / rise;
    }

    expected = -1;
}

double LevelGains::exactGain(int n) const
{
    if (exactEveryFrame)
        return static_cast<double>(levelGain(n, length, depthOfGains));

    const auto x = static_cast<double>(n), depth = static_cast<double>(depthOfGains);
    const auto a = n < switchPoint ? depth * (1.0 - x / half) : depth * ((x - half) / half);
    return std::pow(10.0, a / 20.0);
}

void LevelGains::startSegment(int n)
{
    inFirstHalf = n < switchPoint;
    anchor = n;
    anchorGain = exactGain(n);

    if (exactEveryFrame)
    {
        anchorEnd = n + 1;
        return;
    }

    // Anchors sit at fixed places in each half, so the split into calls cannot move them.
    const auto halfStart = inFirstHalf ? 0 : switchPoint;
    const auto next = halfStart + (std::max(n - halfStart, 0) / anchorFrames + 1) * anchorFrames;
    anchorEnd = inFirstHalf ? std::min(next, switchPoint) : next;
}

void LevelGains::fill(int n, int count, int passLength, float depth, float* gains)
{
    if (passLength != length || !(depth == depthOfGains))
        restart(passLength, depth);

    for (int k = 0; k < count;)
    {
        const auto m = n + k;

        if (m != expected || m >= anchorEnd)
            startSegment(m);

        const auto j = m - anchor;
        const auto* powers = inFirstHalf ? risePowers : fallPowers;

        // Whole strides from a place a whole number of strides after the anchor, in registers.
        if (const auto frames = std::min(count - k, anchorEnd - m) / gainStride * gainStride;
            j >= gainStride && j % gainStride == 0 && frames > 0)
        {
            constexpr auto batches = gainStride / simd::width;
            simd::Wide<Floats> chains[batches];

            for (int b = 0; b < batches; ++b)
                chains[b] = simd::loadWide<Floats>(recent + b * simd::width);

            for (int f = 0; f < frames; f += gainStride)
                for (int b = 0; b < batches; ++b)
                    continueGains<Floats>(chains[b], powers[gainStride], isShort, gains + k + f + b * simd::width);

            for (int b = 0; b < batches; ++b)
                simd::storeWide(recent + b * simd::width, chains[b]);

            k += frames;
            expected = m + frames;
            continue;
        }

        // The first stride of gains after an anchor follow from it directly.
        auto& previous = recent[j % gainStride];

        if (j < gainStride)
            previous = anchorGain;

        continueGains<float>(previous, powers[j < gainStride ? j : gainStride], isShort, gains + k);
        expected = m + 1;
        ++k;
    }
}

} // namespace flyvane

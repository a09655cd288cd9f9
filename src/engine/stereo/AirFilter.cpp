#include "stereo/AirFilter.h"
#include "dsp/Simd.h"

#include <array>
#include <cstddef>

namespace flyvane
{
namespace
{
// The recursion y = a x + (1 - a) y over channels whose samples hold a x, then the motion's
// gains; up to two channels in one loop, so that their chains overlap. In groups of four frames
// the filter reaches each frame from the state before the group, y[k] = q[k] + p[k] y, which
// shortens the chain of dependent steps from one multiply and add per frame to one per group.
// The groups sit at fixed places in the stream of frames, and a group cut by the end of a run
// carries its q and p over, so the blocks change no sample.
template <std::size_t channels>
void filterAir(float* const* samples, const float* const* motion, const float* kept, float* state, float* groupSum,
               float* groupProduct, unsigned phase, int numFrames)
{
    std::array<float, channels> y {}, q {}, p {};

    for (std::size_t c = 0; c < channels; ++c)
    {
        y[c] = state[c];
        q[c] = groupSum[c];
        p[c] = groupProduct[c];
    }

    // Frame k at its place in its group.
    const auto step = [&](int k, unsigned place)
    {
        const auto b = kept[k];

        for (std::size_t c = 0; c < channels; ++c)
        {
            q[c] = place == 0 ? samples[c][k] : samples[c][k] + b * q[c];
            p[c] = place == 0 ? b : b * p[c];
            const auto yk = q[c] + p[c] * y[c];
            samples[c][k] = yk * motion[c][k];

            if (place == 3)
                y[c] = yk;
        }
    };

    int k = 0;

    for (; k < numFrames && phase != 0; ++k, phase = (phase + 1) & 3u)
        step(k, phase);

    for (; k + 4 <= numFrames; k += 4)
    {
        step(k, 0);
        step(k + 1, 1);
        step(k + 2, 2);
        step(k + 3, 3);
    }

    for (; k < numFrames; ++k, phase = (phase + 1) & 3u)
        step(k, phase);

    for (std::size_t c = 0; c < channels; ++c)
    {
        state[c] = y[c];
        groupSum[c] = q[c];
        groupProduct[c] = p[c];
    }
}

} // namespace

void filterAirAndSend(float* const* wet, int numChannels, int numFrames, unsigned phase, const AirShaping& shaping)
{
    // The air's one-pole as a * x + (1 - a) * y: exact for a = 1, and a short dependency chain.
    // Its input is the wet signal with anything not finite silenced, which the first two channels
    // also send to the reverb; channels beyond a stereo pair get the air but send nothing.
    const auto* const airs = shaping.air;
    const auto* const sendAmount = shaping.send;
    auto* const kept = shaping.keep;

    simd::forEachBatch(0, numFrames,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           simd::store(kept + i, 1.0f - simd::load<F>(airs + i));
                       });

    for (int c = 0; c < numChannels; ++c)
    {
        auto* const samples = wet[c];
        auto* const sends = c == 0 ? shaping.sendLeft : (c == 1 ? shaping.sendRight : nullptr);

        simd::forEachBatch(0, numFrames,
                           [=](auto f, int i) FLYVANE_INLINE
                           {
                               using F = decltype(f);
                               const auto x = simd::finiteOrZero(simd::load<F>(samples + i));

                               if (sends != nullptr)
                                   simd::store(sends + i, x * simd::load<F>(sendAmount + i));

                               simd::store(samples + i, simd::load<F>(airs + i) * x);
                           });
    }

    for (int c = 0; c < numChannels; c += 2)
    {
        const auto k = static_cast<size_t>(c);
        const auto filter = numChannels - c >= 2 ? filterAir<2> : filterAir<1>;
        filter(wet + c, shaping.gains + k, kept, shaping.airState + k, shaping.groupSum + k, shaping.groupProduct + k,
               phase, numFrames);
    }
}
} // namespace flyvane

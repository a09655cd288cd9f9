#include "space/EarFilters.h"

#include "dsp/LinearFade.h"
#include "dsp/Simd.h"

#include "dsp/Avx2Kernels.h"

#include <algorithm>
#include <array>
#include <utility>

namespace flyvane
{
namespace
{
using simd::Floats;

// Accumulators held in registers at once: a group of frames is this many batches.
constexpr int groupBatches = 8;
constexpr int groupFrames = groupBatches * simd::width;

bool sameWeights(const HrtfSet::Weights& a, const HrtfSet::Weights& b)
{
    return a.corner == b.corner && a.weight == b.weight;
}

// Filters the frames of one group tap by tap, with the lanes across frames: no sum across lanes,
// and every frame's sum is taken in the same order wherever the frame falls in a group, so
// blocks of any size give the same samples. Lanes past the group's frames read samples that are
// not yet there; their results are not used.
template <int batches> void convolveGroup(const float* h, int taps, const float* newest, float* out)
{
    std::array<Floats, static_cast<size_t>(batches)> sum;
    sum.fill(Floats(0.0f));

    for (int k = 0; k < taps; ++k)
    {
        const Floats tap(h[k]);
        const auto* x = newest - k;

        for (int b = 0; b < batches; ++b)
            sum[static_cast<size_t>(b)] += tap * Floats::load_unaligned(x + b * simd::width);
    }

    for (int b = 0; b < batches; ++b)
        sum[static_cast<size_t>(b)].store_unaligned(out + b * simd::width);
}

// The group's number of batches as a constant, so that its sums stay in registers.
template <int... batches>
void convolveGroupOf(int numBatches, const float* h, int taps, const float* newest, float* out,
                     std::integer_sequence<int, batches...>)
{
    ((numBatches == batches + 1 ? convolveGroup<batches + 1>(h, taps, newest, out) : void()), ...);
}

// out[i] = sum over k of h[k] * newest[i - k], for count frames (out has room for whole batches).
void convolve(const float* h, int taps, const float* newest, int count, float* out)
{
    for (int i = 0; i < count; i += groupFrames)
    {
        const auto frames = std::min(groupFrames, count - i);
        convolveGroupOf((frames + simd::width - 1) / simd::width, h, taps, newest + i, out + i,
                        std::make_integer_sequence<int, groupBatches>());
    }
}
// The kernels read and write whole batches of up to this many frames.
constexpr int widestBatch = simd::width > 8 ? simd::width : 8;

} // namespace

// The filters are most of the binaural output's cost.
EarFilters::Convolution EarFilters::fastestConvolution()
{
#if FLYVANE_AVX2_KERNELS
    if (avx2Available())
        return convolveAvx2;
#endif
    return convolve;
}

EarFilters::Convolution EarFilters::portableConvolution()
{
    return convolve;
}

void EarFilters::prepare(int maxTaps, Convolution kernel)
{
    maxTaps_ = std::max(8, (maxTaps + 7) / 8 * 8);
    convolve_ = kernel != nullptr ? kernel : convolve;
    scratch_.assign(static_cast<size_t>(2 * maxTaps_), 0.0f);
    fresh_.assign(static_cast<size_t>(runFrames + widestBatch), 0.0f);
    fading_.assign(fresh_.size(), 0.0f);

    for (auto& ear : ears_)
    {
        ear.line.assign(static_cast<size_t>(maxTaps_ + runFrames + widestBatch), 0.0f);
        ear.current.assign(static_cast<size_t>(maxTaps_), 0.0f);
        ear.next.assign(static_cast<size_t>(maxTaps_), 0.0f);
    }

    reset();
}

void EarFilters::reset()
{
    for (auto& ear : ears_)
        std::fill(ear.line.begin(), ear.line.end(), 0.0f);

    framesToUpdate_ = 0;
    faded_ = fadeFrames;
    primed_ = false;
    set_ = nullptr;
}

void EarFilters::update(const HrtfSet& set, Direction d)
{
    const auto weights = set.weightsAt(d, weights_.triangle);
    const auto unchanged = primed_ && &set == set_ && sameWeights(weights, weights_);
    weights_ = weights;

    if (unchanged)
        return;

    const auto taps = set.taps();
    set.filtersFor(weights, scratch_.data(), scratch_.data() + taps);

    for (size_t e = 0; e < ears_.size(); ++e)
    {
        auto& ear = ears_[e];
        std::swap(ear.current, ear.next);
        const auto* h = scratch_.data() + e * static_cast<size_t>(taps);
        std::copy(h, h + taps, ear.next.begin());
    }

    currentTaps_ = primed_ ? nextTaps_ : taps;
    nextTaps_ = taps;
    faded_ = primed_ ? 0 : fadeFrames;
    primed_ = true;
    set_ = &set;
}

void EarFilters::process(const HrtfSet& set, const float* leftEar, const float* rightEar, DirectionRun directions,
                         float* outLeft, float* outRight, int numFrames)
{
    if (set.taps() > maxTaps_)
        return;

    const float* inputs[] = { leftEar, rightEar };
    float* outputs[] = { outLeft, outRight };

    for (int done = 0; done < numFrames;)
    {
        const auto count = std::min(runFrames, numFrames - done);

        for (size_t e = 0; e < ears_.size(); ++e)
            std::copy(inputs[e] + done, inputs[e] + done + count, ears_[e].line.begin() + maxTaps_);

        // Pieces that neither cross an update nor the end of a fade.
        for (int i = 0; i < count;)
        {
            if (framesToUpdate_ == 0 || &set != set_)
            {
                update(set, directions[done + i]);
                framesToUpdate_ = updateInterval;
            }

            const auto fading = faded_ < fadeFrames;
            const auto n = std::min({ count - i, framesToUpdate_, fading ? fadeFrames - faded_ : updateInterval });

            for (size_t e = 0; e < ears_.size(); ++e)
            {
                const auto& ear = ears_[e];
                const auto* newest = ear.line.data() + maxTaps_ + i;
                auto* out = outputs[e] + done + i;
                convolve_(ear.next.data(), nextTaps_, newest, n, fresh_.data());

                if (fading)
                {
                    convolve_(ear.current.data(), currentTaps_, newest, n, fading_.data());

                    for (int j = 0; j < n; ++j)
                    {
                        const auto fadeIn = fade::weight(static_cast<float>(faded_ + j + 1), fadeFrames);
                        out[j] += fade::blend(fading_[static_cast<size_t>(j)], fresh_[static_cast<size_t>(j)], fadeIn);
                    }
                }
                else
                {
                    for (int j = 0; j < n; ++j)
                        out[j] += fresh_[static_cast<size_t>(j)];
                }
            }

            i += n;
            framesToUpdate_ -= n;
            faded_ = std::min(faded_ + n, fadeFrames);
        }

        for (auto& ear : ears_)
            std::copy(ear.line.begin() + count, ear.line.begin() + count + maxTaps_, ear.line.begin());

        done += count;
    }
}
} // namespace flyvane

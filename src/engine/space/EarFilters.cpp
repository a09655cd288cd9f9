/*
 * Filters each ear's input through the HRTF set's weighted filters for the source's direction.
 * process takes input in runs of up to runFrames, appended after the last maxTaps samples of
 * history, and splits each run into pieces that end at the next filter update or the end of a
 * crossfade. update moves the newest filters into current and loads the direction's filters into
 * next; while a fade runs, both are convolved and blended. prepare must run first, since it sizes
 * every buffer; reset clears the history and drops the filters' link to a set.
 */
#include "space/EarFilters.h"

#include "dsp/Kernels.h"
#include "dsp/LinearFade.h"

#include <algorithm>
#include <array>
#include <utility>

namespace flyvane
{
namespace
{
bool sameWeights(const HrtfSet::Weights& a, const HrtfSet::Weights& b)
{
    return a.corner == b.corner && a.weight == b.weight;
}

} // namespace

// The filters are most of the binaural output's cost.
EarFilters::Convolution EarFilters::fastestConvolution()
{
    return kernels::convolve;
}

EarFilters::Convolution EarFilters::portableConvolution()
{
    return kernels::convolvePortable;
}

void EarFilters::prepare(int maxTaps, Convolution kernel)
{
    // Rounded up to a multiple of 8 and at least 8: 100 taps gives 104, 0 gives 8.
    maxTaps_ = std::max(8, (maxTaps + 7) / 8 * 8);
    // A null kernel falls back to the portable one.
    convolve_ = kernel != nullptr ? kernel : kernels::convolvePortable;
    scratch_.assign(static_cast<size_t>(2 * maxTaps_), 0.0f);
    fresh_.assign(static_cast<size_t>(runFrames + kernels::widestBatch), 0.0f);
    fading_.assign(fresh_.size(), 0.0f);

    for (auto& ear : ears_)
    {
        ear.line.assign(static_cast<size_t>(maxTaps_ + runFrames + kernels::widestBatch), 0.0f);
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
    // The same set with the same corners and weights would give identical filters, so nothing is
    // swapped and any running fade goes on.
    const auto unchanged = primed_ && &set == set_ && sameWeights(weights, weights_);
    weights_ = weights;

    if (unchanged)
        return;

    const auto taps = set.taps();
    set.filtersFor(weights, scratch_.data(), scratch_.data() + taps);

    for (size_t e = 0; e < ears_.size(); ++e)
    {
        auto& ear = ears_[e];
        // The previous new filters become the old ones the fade reads.
        std::swap(ear.current, ear.next);
        const auto* h = scratch_.data() + e * static_cast<size_t>(taps);
        std::copy(h, h + taps, ear.next.begin());
    }

    // On the first update there is no old filter: current takes the new tap count and the fade is
    // marked complete, so current is never read.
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
            // A change of set forces an update at once, even inside an interval.
            if (framesToUpdate_ == 0 || &set != set_)
            {
                update(set, directions[done + i]);
                framesToUpdate_ = updateInterval;
            }

            const auto fading = faded_ < fadeFrames;
            // n stops at the run's end, the next update or the fade's end: count 128,
            // framesToUpdate_ 128 and faded_ 0 give pieces of 32, then 96.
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
                        // The fade's argument runs from faded_ + 1 up to fadeFrames, so counting
                        // stays correct when a fade is split across pieces or runs.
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

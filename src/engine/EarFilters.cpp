/*
 * Two ear filters that follow a moving direction, with a crossfade when the filters change.
 * process writes each input sample into a doubled ring history, so the newest maxTaps_ samples are
 * always one contiguous window. Every updateInterval frames, or whenever the set changes, it calls
 * update. update moves the playing filters into current and writes the new ones into next, where
 * filtered applies them as a dot product over that window.
 */
#include "EarFilters.h"

#include "Simd.h"

#include <algorithm>

namespace flyvane
{
namespace
{
bool sameWeights(const HrtfSet::Weights& a, const HrtfSet::Weights& b)
{
    return a.corner == b.corner && a.weight == b.weight;
}
} // namespace

void EarFilters::prepare(int maxTaps)
{
    // Rounded up to a multiple of 8, and at least 8: 201 gives 208, and 0 gives 8.
    maxTaps_ = std::max(8, (maxTaps + 7) / 8 * 8);
    scratch_.assign(static_cast<size_t>(2 * maxTaps_), 0.0f);

    for (auto& ear : ears_)
    {
        ear.history.assign(static_cast<size_t>(2 * maxTaps_), 0.0f);
        ear.current.assign(static_cast<size_t>(maxTaps_), 0.0f);
        ear.next.assign(static_cast<size_t>(maxTaps_), 0.0f);
    }

    reset();
}

void EarFilters::reset()
{
    for (auto& ear : ears_)
        std::fill(ear.history.begin(), ear.history.end(), 0.0f);

    position_ = 0;
    framesToUpdate_ = 0;
    faded_ = updateInterval;
    primed_ = false;
    set_ = nullptr;
}

void EarFilters::update(const HrtfSet& set, Direction d)
{
    const auto weights = set.weightsAt(d, weights_.triangle);
    // The same set and the same corner weights would yield the same filters, so skipping keeps the
    // next filters playing and starts no fade.
    const auto unchanged = primed_ && &set == set_ && sameWeights(weights, weights_);
    weights_ = weights;

    if (unchanged)
        return;

    const auto taps = set.taps();
    // scratch_ receives both ears back to back, which is why it holds 2 * maxTaps_ floats.
    set.filtersFor(weights, scratch_.data(), scratch_.data() + taps);

    for (size_t e = 0; e < ears_.size(); ++e)
    {
        auto& ear = ears_[e];
        std::swap(ear.current, ear.next);
        const auto* h = scratch_.data() + e * static_cast<size_t>(taps);

        // Reversed, ending at the newest sample, so that filtering is one dot product.
        std::fill(ear.next.begin(), ear.next.end() - taps, 0.0f);
        std::reverse_copy(h, h + taps, ear.next.end() - taps);
    }

    // On the first update there is nothing old to fade from, so both sides take the new length and
    // faded_ starts complete.
    currentTaps_ = primed_ ? nextTaps_ : taps;
    nextTaps_ = taps;
    faded_ = primed_ ? 0 : updateInterval;
    activeTaps_ = std::max(currentTaps_, nextTaps_);
    primed_ = true;
    set_ = &set;
}

float EarFilters::filtered(const Ear& ear, const std::vector<float>& coefficients) const
{
    using simd::Floats;
    // Leading coefficients below activeTaps_ are zero in both filters, so they are skipped.
    const auto skip = maxTaps_ - activeTaps_;
    // The window starts just past the sample written at position_, so it ends at position_ +
    // maxTaps_, the newest copy.
    const auto* window = ear.history.data() + position_ + 1 + skip;
    const auto* h = coefficients.data() + skip;
    Floats sum(0.0f);
    auto k = 0;

    for (; k + simd::width <= activeTaps_; k += simd::width)
        sum += Floats::load_unaligned(h + k) * Floats::load_unaligned(window + k);

    auto total = xsimd::hadd(sum);

    for (; k < activeTaps_; ++k)
        total += h[k] * window[k];

    return total;
}

void EarFilters::process(const HrtfSet& set, const float* leftEar, const float* rightEar, DirectionRun directions,
                         float* outLeft, float* outRight, int numFrames)
{
    if (set.taps() > maxTaps_)
        return;

    const float* inputs[] = { leftEar, rightEar };
    float* outputs[] = { outLeft, outRight };

    for (int i = 0; i < numFrames; ++i)
    {
        if (framesToUpdate_ == 0 || &set != set_)
        {
            update(set, directions[i]);
            framesToUpdate_ = updateInterval;
        }

        const auto fading = faded_ < updateInterval;
        // At faded_ 0 this is 1/32; at 31 it is 1, so the fade ends fully on the new filters.
        const auto fadeIn = static_cast<float>(faded_ + 1) / updateInterval;

        for (size_t e = 0; e < ears_.size(); ++e)
        {
            auto& ear = ears_[e];
            const auto x = inputs[e][i];
            ear.history[static_cast<size_t>(position_)] = x;
            // The second copy keeps a window that wraps past the end contiguous.
            ear.history[static_cast<size_t>(position_ + maxTaps_)] = x;

            const auto fresh = filtered(ear, ear.next);
            outputs[e][i] += fading ? filtered(ear, ear.current) * (1.0f - fadeIn) + fresh * fadeIn : fresh;
        }

        position_ = position_ + 1 == maxTaps_ ? 0 : position_ + 1;
        --framesToUpdate_;
        faded_ = std::min(faded_ + 1, updateInterval);
    }
}
} // namespace flyvane

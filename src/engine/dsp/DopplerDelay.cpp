#include "dsp/DopplerDelay.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace flyvane
{
namespace
{
// The read at delay d uses the samples at delays floor(d) - 1 to floor(d) + 2.
constexpr int tapsBeyond = 2;

// The four taps of a read lie side by side.
constexpr int tapsPerRead = 4;
} // namespace

void DopplerDelay::prepare(double sampleRate, int numChannels)
{
    // A rate that makes no sense still gives working lines: the smallest for NaN or below one,
    // the largest for infinity.
    sampleRate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e12) : 1.0;
    const auto rate = std::min(sampleRate, largestSizedRate);
    const auto longest = static_cast<int>(std::ceil(longestDelaySeconds * rate));

    lines.resize(static_cast<std::size_t>(std::max(numChannels, 0)));

    for (auto& line : lines)
        line.prepare(longest + runFrames + tapsBeyond + 2, tapsPerRead);

    size = lines.empty() ? 0 : lines.front().size();
    maxDelay = std::min(longestDelaySeconds * sampleRate, static_cast<double>(size - runFrames - tapsBeyond - 2));
    onsetLength = std::max(static_cast<int>(std::min(onsetSeconds * sampleRate, static_cast<double>(size / 2))), 1);
    writePosition = 0;
    history = 0;
    lastRunLength = 0;
}

bool DopplerDelay::isPrepared() const
{
    return size > 0;
}

void DopplerDelay::forgetHistory()
{
    history = 0;
}

double DopplerDelay::maxDelaySamples() const
{
    return maxDelay;
}

std::size_t DopplerDelay::memoryBytes() const
{
    std::size_t bytes = 0;

    for (const auto& line : lines)
        bytes += line.memoryBytes();

    return bytes;
}

void DopplerDelay::writeRun(const float* const* channels, int numChannels, int numSamples)
{
    // Audio written just after the history was forgotten rises from silence.
    const auto rising = std::clamp(onsetLength - history, 0, numSamples);
    const auto firstPart = std::min(numSamples, lines.front().toEnd(writePosition));

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[static_cast<std::size_t>(c)];

        // Up to the end of the line, then on from its start.
        for (const auto& [from, count] :
             { std::pair { 0, firstPart }, std::pair { firstPart, numSamples - firstPart } })
        {
            auto* samples = line.write(writePosition + from);
            const auto* input = channels[c] + from;

            simd::forEachBatch(0, count,
                               [=](auto f, int i) FLYVANE_INLINE
                               {
                                   using F = decltype(f);
                                   simd::store(samples + i, simd::finiteOrZero(simd::load<F>(input + i)));
                               });

            for (int i = from; i < std::min(rising, from + count); ++i)
                samples[i - from] *= fade::weight(static_cast<float>(history + i), static_cast<float>(onsetLength));

            line.commit(writePosition + from, count);
        }
    }
}

namespace
{
// Third-order Lagrange weights at position t of the taps at delays first + 3 down to first, the
// order in which they lie in memory.
template <typename F> std::array<F, 4> lagrangeWeights(F t)
{
    const auto t1 = t - 1.0f, t2 = t - 2.0f, t3 = t - 3.0f;
    const auto near = t * t1, far = t2 * t3;
    return { (near * t2) * (1.0f / 6.0f), (near * t3) * -0.5f, (t * far) * 0.5f, (t1 * far) * (-1.0f / 6.0f) };
}
} // namespace

void DopplerDelay::readRun(float* const* channels, int numChannels, const double* delays, int numSamples)
{
    const auto longest = maxDelay;
    const auto heard = history, lineSize = size, newest = writePosition, wrap = size - 1;

    // Each line's samples from its start: a read at p lies at p & wrap.
    std::array<const float*, maxRunChannels> starts {};

    for (int c = 0; c < numChannels; ++c)
        starts[static_cast<std::size_t>(c)] = lines[static_cast<std::size_t>(c)].read(0);

    simd::forEachBatch(0, numSamples,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           using Ints = simd::IntsOf<F>;

                           // NaN and negative delays read the sample just written.
                           const auto delay = simd::loadWide<F>(delays + i);
                           const auto zero = simd::broadcastWide<F>(0.0), most = simd::broadcastWide<F>(longest);
                           const auto d = simd::select(delay > 0.0, simd::select(delay > longest, most, delay), zero);

                           // Centred on the interval being read, except within a sample of the write point, where
                           // the four taps all lie in the past. Both are cubics through their taps, so the read is
                           // continuous in the delay.
                           const auto whole = simd::truncate(d);
                           const Ints first = simd::select(whole > Ints(0), whole - Ints(1), Ints(0));
                           const auto t = simd::narrow(d - simd::widen(simd::toFloat<F>(first)));
                           auto w = lagrangeWeights(t);

                           // Samples written before the history was forgotten read as silence; mostly every tap
                           // has been written.
                           const auto written = simd::lanes<F>(heard + i + 1);
                           const Ints heardSoFar = simd::select(written < Ints(lineSize), written, Ints(lineSize));

                           if (simd::any(first + 3 >= heardSoFar))
                               for (int k = 0; k < 4; ++k)
                                   w[static_cast<std::size_t>(k)] =
                                       simd::select(simd::floatMask(first + (3 - k) < heardSoFar),
                                                    w[static_cast<std::size_t>(k)], F(0.0f));

                           const auto oldest = (simd::lanes<F>(newest + i - 3) - first) & Ints(wrap);

                           for (int c = 0; c < numChannels; ++c)
                           {
                               const auto* samples = starts[static_cast<std::size_t>(c)];
                               const auto taps =
                                   simd::fourFromEach<F>([samples](int at) { return samples + at; }, oldest);
                               const auto y = (taps[0] * w[0] + taps[1] * w[1]) + (taps[2] * w[2] + taps[3] * w[3]);
                               simd::store(channels[c] + i, y);
                           }
                       });
}

void DopplerDelay::advance(int numSamples)
{
    lastRunPosition = writePosition;
    lastRunHistory = history;
    lastRunLength = numSamples;
    writePosition = (writePosition + numSamples) & (size - 1);
    history = std::min(history + numSamples, size);
}

void DopplerDelay::process(float* const* channels, int numChannels, const double* delays, int numSamples)
{
    numChannels = std::min(numChannels, static_cast<int>(lines.size()));

    if (size == 0)
        return;

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);
        std::array<float*, maxRunChannels> run {};
        const auto channelsInRun = std::min(numChannels, maxRunChannels);

        for (int c = 0; c < channelsInRun; ++c)
            run[static_cast<size_t>(c)] = channels[c] + start;

        writeRun(run.data(), channelsInRun, count);
        readRun(run.data(), channelsInRun, delays + start, count);
        advance(count);
    }
}

void DopplerDelay::readLastRunAgain(float* const* channels, int numChannels, const double* delays, int numSamples)
{
    numChannels = std::min({ numChannels, static_cast<int>(lines.size()), maxRunChannels });
    numSamples = std::min(numSamples, lastRunLength);

    if (size == 0 || numSamples <= 0)
        return;

    const auto position = writePosition, heard = history;
    writePosition = lastRunPosition;
    history = lastRunHistory;
    readRun(channels, numChannels, delays, numSamples);
    writePosition = position;
    history = heard;
}

void DopplerDelay::write(const float* const* channels, int numChannels, int numSamples)
{
    numChannels = std::min(numChannels, static_cast<int>(lines.size()));

    if (size == 0)
        return;

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);
        std::array<const float*, maxRunChannels> run {};
        const auto channelsInRun = std::min(numChannels, maxRunChannels);

        for (int c = 0; c < channelsInRun; ++c)
            run[static_cast<size_t>(c)] = channels[c] + start;

        writeRun(run.data(), channelsInRun, count);
        advance(count);
    }
}
} // namespace flyvane

#include "DopplerDelay.h"
#include "Simd.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flyvane
{
namespace
{
int nextPowerOfTwo(int n)
{
    int p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

// The read at delay d uses the samples at delays floor(d) - 1 to floor(d) + 2.
constexpr int tapsBeyond = 2;

// A run's samples are all written before any is read, so the line holds a run more than the
// longest delay.
constexpr int runFrames = 1024;

// Each line repeats its first samples after its end, so that the four taps of a read always lie
// side by side in memory.
constexpr int mirrored = 3;
constexpr int lineStrideExtra = 4;

bool isFiniteSample(float x)
{
    return x - x == 0.0f;
}
} // namespace

void DopplerDelay::prepare(double sampleRate, int numChannels)
{
    // A rate that makes no sense still gives working lines: the smallest for NaN or below one,
    // the largest for infinity.
    sampleRate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e12) : 1.0;
    const auto rate = std::min(sampleRate, largestSizedRate);
    const auto longest = static_cast<int>(std::ceil(longestDelaySeconds * rate));

    numLines = std::max(numChannels, 0);
    size = nextPowerOfTwo(longest + runFrames + tapsBeyond + 2);
    mask = size - 1;
    buffer.assign(static_cast<std::size_t>(numLines) * static_cast<std::size_t>(size + lineStrideExtra), 0.0f);
    maxDelay = std::min(longestDelaySeconds * sampleRate, static_cast<double>(size - runFrames - tapsBeyond - 2));
    onsetLength = std::max(static_cast<int>(std::min(onsetSeconds * sampleRate, static_cast<double>(size / 2))), 1);
    writePosition = 0;
    history = 0;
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
    return buffer.size() * sizeof(float);
}

float* DopplerDelay::line(int channel)
{
    return buffer.data() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(size + lineStrideExtra);
}

void DopplerDelay::writeRun(const float* const* channels, int numChannels, int numSamples)
{
    // Audio written just after the history was forgotten rises from silence.
    const auto rising = std::clamp(onsetLength - history, 0, numSamples);
    const auto firstPart = std::min(numSamples, size - writePosition);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = line(c);
        const auto* input = channels[c];

        // Up to the end of the line, then on from its start.
        for (const auto [to, from, count] : { std::array<int, 3> { writePosition, 0, firstPart },
                                              std::array<int, 3> { 0, firstPart, numSamples - firstPart } })
        {
            auto* __restrict y = samples + to;
            const auto* __restrict x = input + from;

            for (int i = 0; i < count; ++i)
                y[i] = isFiniteSample(x[i]) ? x[i] : 0.0f;
        }

        for (int i = 0; i < rising; ++i)
            samples[(writePosition + i) & mask] *= static_cast<float>(history + i) / static_cast<float>(onsetLength);

        std::copy(samples, samples + mirrored, samples + size);
    }
}

DopplerDelay::ReadPoint DopplerDelay::readPoint(double delay) const
{
    // NaN and negative delays read the sample just written.
    const auto d = delay > 0.0 ? std::min(delay, maxDelay) : 0.0;
    const auto whole = static_cast<int>(d);

    // Centred on the interval being read, except within a sample of the write point, where the
    // four taps all lie in the past. Both are cubics through their taps, so the read is
    // continuous in the delay.
    const auto first = whole > 0 ? whole - 1 : 0;
    return { first, static_cast<float>(d - first) };
}

namespace
{
// Third-order Lagrange weights at position t of the taps at delays first + 3 down to first, the
// order in which they lie in memory. Worked out as the four-frame path below does, to the bit.
std::array<float, 4> lagrangeWeights(float t)
{
    const auto t1 = t - 1.0f, t2 = t - 2.0f, t3 = t - 3.0f;
    const auto near = t * t1, far = t2 * t3;
    return { (near * t2) * (1.0f / 6.0f), (near * t3) * -0.5f, (t * far) * 0.5f, (t1 * far) * (-1.0f / 6.0f) };
}
} // namespace

void DopplerDelay::readFrame(float* const* channels, int numChannels, int i, ReadPoint point)
{
    // Samples written before the history was forgotten read as silence.
    const auto written = std::min(history + i + 1, size);
    const auto oldest = (writePosition + i - point.first - 3) & mask;
    const auto w = lagrangeWeights(point.t);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* taps = line(c) + oldest;
        float heard[4];

        for (int k = 0; k < 4; ++k)
            heard[k] = point.first + 3 - k < written ? taps[k] : 0.0f;

        channels[c][i] = (heard[0] * w[0] + heard[1] * w[1]) + (heard[2] * w[2] + heard[3] * w[3]);
    }
}

void DopplerDelay::readRun(float* const* channels, int numChannels, const double* delays, int numSamples)
{
    int i = 0;

#if FLYVANE_SSE2
    // Four frames at a time: their weights side by side, and their taps turned so that each
    // register holds one tap of all four frames.
    const auto longest = _mm_set1_pd(maxDelay);
    const auto zero = _mm_setzero_pd();

    // Kept in locals, since the stores to the channels could alias the members.
    const auto* const base = buffer.data();
    const auto stride = static_cast<std::size_t>(size + lineStrideExtra);
    const auto newestTap = _mm_add_epi32(_mm_set1_epi32(writePosition - 3), _mm_setr_epi32(0, 1, 2, 3));
    const auto wrap = _mm_set1_epi32(mask);
    const auto heard = history, lineSize = size;

    for (; i + 4 <= numSamples; i += 4)
    {
        // readPoint on four frames: min takes the delay second, so that a NaN gives NaN, which
        // max then turns into 0 as it does a negative delay.
        const auto d01 = _mm_max_pd(_mm_min_pd(longest, _mm_loadu_pd(delays + i)), zero);
        const auto d23 = _mm_max_pd(_mm_min_pd(longest, _mm_loadu_pd(delays + i + 2)), zero);
        const auto whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(d01), _mm_cvttpd_epi32(d23));
        const auto firsts = _mm_add_epi32(whole, _mm_cmpgt_epi32(whole, _mm_setzero_si128()));
        const auto t01 = _mm_cvtpd_ps(_mm_sub_pd(d01, _mm_cvtepi32_pd(firsts)));
        const auto t23 = _mm_cvtpd_ps(_mm_sub_pd(d23, _mm_cvtepi32_pd(_mm_shuffle_epi32(firsts, 0x4e))));
        const auto t = _mm_movelh_ps(t01, t23);

        alignas(16) int first[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(first), firsts);

        const auto deepest = std::max(std::max(first[0], first[1]), std::max(first[2], first[3]));

        if (deepest + 3 >= std::min(heard + i + 1, lineSize))
        {
            alignas(16) float ts[4];
            _mm_store_ps(ts, t);

            for (int k = 0; k < 4; ++k)
                readFrame(channels, numChannels, i + k, { first[k], ts[k] });

            continue;
        }

        const auto t1 = _mm_sub_ps(t, _mm_set1_ps(1.0f));
        const auto t2 = _mm_sub_ps(t, _mm_set1_ps(2.0f));
        const auto t3 = _mm_sub_ps(t, _mm_set1_ps(3.0f));
        const auto near = _mm_mul_ps(t, t1), far = _mm_mul_ps(t2, t3);
        const auto oldestWeight = _mm_mul_ps(_mm_mul_ps(near, t2), _mm_set1_ps(1.0f / 6.0f));
        const auto olderWeight = _mm_mul_ps(_mm_mul_ps(near, t3), _mm_set1_ps(-0.5f));
        const auto newerWeight = _mm_mul_ps(_mm_mul_ps(t, far), _mm_set1_ps(0.5f));
        const auto newestWeight = _mm_mul_ps(_mm_mul_ps(t1, far), _mm_set1_ps(-1.0f / 6.0f));

        alignas(16) int oldest[4];
        const auto taps = _mm_sub_epi32(_mm_add_epi32(newestTap, _mm_set1_epi32(i)), firsts);
        _mm_store_si128(reinterpret_cast<__m128i*>(oldest), _mm_and_si128(taps, wrap));

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* samples = base + static_cast<std::size_t>(c) * stride;
            auto a = _mm_loadu_ps(samples + oldest[0]);
            auto b = _mm_loadu_ps(samples + oldest[1]);
            auto d = _mm_loadu_ps(samples + oldest[2]);
            auto e = _mm_loadu_ps(samples + oldest[3]);
            _MM_TRANSPOSE4_PS(a, b, d, e);

            const auto y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, oldestWeight), _mm_mul_ps(b, olderWeight)),
                                      _mm_add_ps(_mm_mul_ps(d, newerWeight), _mm_mul_ps(e, newestWeight)));
            _mm_storeu_ps(channels[c] + i, y);
        }
    }
#endif

    for (; i < numSamples; ++i)
        readFrame(channels, numChannels, i, readPoint(delays[i]));
}

void DopplerDelay::advance(int numSamples)
{
    writePosition = (writePosition + numSamples) & mask;
    history = std::min(history + numSamples, size);
}

void DopplerDelay::process(float* const* channels, int numChannels, const double* delays, int numSamples)
{
    numChannels = std::min(numChannels, numLines);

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

void DopplerDelay::write(const float* const* channels, int numChannels, int numSamples)
{
    numChannels = std::min(numChannels, numLines);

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

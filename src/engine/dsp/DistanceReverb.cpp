#include "dsp/DistanceReverb.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
// Line lengths in milliseconds, spread over a little more than an octave so that no two lines
// share a resonance; each becomes a distinct prime number of samples.
constexpr std::array<double, DistanceReverb::numLines> lineMs { 31.3, 37.9, 41.3, 46.9, 53.1, 57.7, 63.9, 71.3 };
constexpr std::array<double, 2> diffuserMsLeft { 4.7, 7.1 };
constexpr std::array<double, 2> diffuserMsRight { 5.3, 6.3 };
constexpr float diffuserGain = 0.6f;

// Rows of the 8 x 8 Hadamard matrix: what each input feeds into the lines, and which mix of the
// lines each output hears. Four different rows keep the two sides uncorrelated.
constexpr int leftInRow = 6, rightInRow = 7, leftOutRow = 3, rightOutRow = 5;

constexpr float hadamardSign(int row, int column)
{
    int bits = row & column, parity = 0;

    for (; bits != 0; bits >>= 1)
        parity ^= bits & 1;

    return parity != 0 ? -1.0f : 1.0f;
}

// Input below this counts as silence for deciding when the tail has died away.
constexpr float quietLevel = 1.0e-15f;

// The tail has fallen by 240 dB after four decay times; nothing audible, nothing denormal.
constexpr double silentAfterDecays = 4.0;

bool isPrime(int n)
{
    if (n < 2)
        return false;

    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;

    return true;
}

int primeAtLeast(int n)
{
    n = std::max(n, 2);

    while (!isPrime(n))
        ++n;

    return n;
}

int samplesOf(double ms, double rate)
{
    return static_cast<int>(std::lround(ms * 0.001 * rate));
}

constexpr float norm = 0.35355339f; // 1 / sqrt(8): keeps the matrix lossless
constexpr float outputGain = 0.5f;
constexpr float monoGain = 0.70710678f;

// Levels that centre the diffuse outputs on the stereo sides' between a dying tail and a steady
// one, as measured from 44.1 to 96 kHz: the halfway taps come out 0.2 dB below the sides in a
// tail and 0.7 dB above them under steady noise; the two rows the inputs enter by, which keep
// more of the energy as it circulates, 1.95 and 1.0 dB above. Every output is then within half
// a decibel of the sides in either.
constexpr float halfwayTrim = 0.972f;  // -0.25 dB
constexpr float inputRowTrim = 0.841f; // -1.5 dB

template <int row> constexpr std::array<float, DistanceReverb::numLines> scaledRow(float scale)
{
    std::array<float, DistanceReverb::numLines> values {};

    for (int k = 0; k < DistanceReverb::numLines; ++k)
        values[static_cast<size_t>(k)] = hadamardSign(row, k) * scale;

    return values;
}

constexpr auto leftIn = scaledRow<leftInRow>(norm);
constexpr auto rightIn = scaledRow<rightInRow>(norm);

bool isQuiet(const float* sendLeft, const float* sendRight, int i)
{
    return sendLeft == nullptr || (!(std::abs(sendLeft[i]) > quietLevel) && !(std::abs(sendRight[i]) > quietLevel));
}
} // namespace

// Both Schroeder allpasses of a side in one pass over the run, from its send (null for silence) to
// out. The run is no longer than their delays, so it reads only older samples.
void DistanceReverb::diffuse(std::array<Allpass, 2>& pair, const float* send, float* out, int numSamples)
{
    auto& first = pair[0];
    auto& second = pair[1];
    const auto* __restrict firstDelayed = first.ring.read(first.position - first.length);
    auto* __restrict firstWritten = first.ring.write(first.position);
    const auto* __restrict secondDelayed = second.ring.read(second.position - second.length);
    auto* __restrict secondWritten = second.ring.write(second.position);
    auto* __restrict y = out;
    const auto* __restrict x = send;

    simd::forEachBatch(0, numSamples,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const auto input = x != nullptr ? simd::finiteOrZero(simd::load<F>(x + i)) : F(0.0f);
                           const auto d = simd::load<F>(firstDelayed + i), e = simd::load<F>(secondDelayed + i);
                           const auto v = input + diffuserGain * d;
                           simd::store(firstWritten + i, v);
                           const auto u = d - diffuserGain * v;
                           const auto w = u + diffuserGain * e;
                           simd::store(secondWritten + i, w);
                           simd::store(y + i, e - diffuserGain * w);
                       });

    for (auto* diffuser : { &first, &second })
    {
        diffuser->ring.commit(diffuser->position, numSamples);
        diffuser->position = (diffuser->position + numSamples) & (diffuser->ring.size() - 1);
    }
}

void DistanceReverb::prepare(double sampleRate)
{
    // A rate that makes no sense still gives a working network, as for DopplerDelay.
    sampleRate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e12) : 1.0;
    const auto sizingRate = std::min(sampleRate, largestSizedRate);
    runLength = largestRun;

    for (size_t k = 0; k < 2; ++k)
    {
        for (auto* diffuser : { &diffusersLeft[k], &diffusersRight[k] })
        {
            const auto ms = diffuser == &diffusersLeft[k] ? diffuserMsLeft[k] : diffuserMsRight[k];
            diffuser->length = std::max(samplesOf(ms, sizingRate), 1);
            runLength = std::min(runLength, diffuser->length);
        }
    }

    auto previous = 1;

    for (size_t k = 0; k < numLines; ++k)
    {
        lengths[k] = primeAtLeast(std::max(samplesOf(lineMs[k], sizingRate), previous + 1));
        previous = lengths[k];
    }

    runLength = std::min(runLength, lengths.front());

    // Runs are read with the sample before them, for the lines' damping.
    const auto span = runLength + 1;

    for (auto* diffusers : { &diffusersLeft, &diffusersRight })
        for (auto& diffuser : *diffusers)
            diffuser.ring.prepare(diffuser.length + runLength + 1, span);

    // One capacity for all lines, so they share a write position: the longest line, the run
    // written ahead of it, and the extra sample its damping reads.
    for (auto& line : lines)
        line.prepare(lengths.back() + runLength + 2, span);

    diffusedLeft.assign(static_cast<size_t>(runLength), 0.0f);
    diffusedRight.assign(static_cast<size_t>(runLength), 0.0f);

    // Each line loses 60 dB per decay time at low frequencies and falls 1 / highDecayRatio times
    // as fast at the top of the band; its damping is a one-zero low-pass with those two gains.
    const auto rate = std::max(sampleRate, 1.0);

    for (size_t k = 0; k < numLines; ++k)
    {
        const auto g = std::pow(10.0, -3.0 * lengths[k] / (decaySeconds * rate));
        const auto top = std::pow(g, 1.0 / highDecayRatio);
        const auto p = std::clamp((1.0 - top / g) * 0.5, 0.0, 0.5);
        now[k] = static_cast<float>(g * (1.0 - p));
        before[k] = static_cast<float>(g * p);
    }

    // A halfway tap is damped as the line's end is. Half a trip younger, it would be louder than
    // the end by that half trip's decay in a dying tail, and as loud in a steady one; its gain
    // takes half of that difference back, so that it lies within about half a decibel of the
    // ends in either.
    for (size_t k = 0; k < numLines; ++k)
    {
        halfwayLengths[k] = std::max(lengths[k] / 2, runLength);
        const auto g = std::pow(10.0, -3.0 * lengths[k] / (decaySeconds * rate));
        const auto dying = std::pow(10.0, -3.0 * halfwayLengths[k] / (decaySeconds * rate));
        const auto scale = std::sqrt(dying * g) / g;
        halfwayNow[k] = static_cast<float>(now[k] * scale);
        halfwayBefore[k] = static_cast<float>(before[k] * scale);
    }

    framesUntilSilent = static_cast<int>(std::clamp(silentAfterDecays * decaySeconds * rate, 1.0, 1.0e9));
    clear();
}

bool DistanceReverb::isPrepared() const
{
    return lines.front().isPrepared();
}

void DistanceReverb::clear()
{
    for (auto& line : lines)
        line.clear();

    for (auto* diffusers : { &diffusersLeft, &diffusersRight })
    {
        for (auto& diffuser : *diffusers)
        {
            diffuser.ring.clear();
            diffuser.position = 0;
        }
    }

    writePosition = 0;
    quietFrames = 0;
    idle = true;
}

bool DistanceReverb::isRinging() const
{
    return !idle;
}

const std::array<int, DistanceReverb::numLines>& DistanceReverb::lineLengths() const
{
    return lengths;
}

std::size_t DistanceReverb::memoryBytes() const
{
    auto bytes = (diffusedLeft.size() + diffusedRight.size()) * sizeof(float);

    for (const auto& line : lines)
        bytes += line.memoryBytes();

    for (const auto* diffusers : { &diffusersLeft, &diffusersRight })
        for (const auto& diffuser : *diffusers)
            bytes += diffuser.ring.memoryBytes();

    return bytes;
}

int DistanceReverb::framesToSkip(const float* sendLeft, const float* sendRight, int numSamples) const
{
    int i = 0;

    while (i < numSamples && isQuiet(sendLeft, sendRight, i))
        ++i;

    return i;
}

int DistanceReverb::framesToRun(const float* sendLeft, const float* sendRight, int numSamples)
{
    // Usually the whole run goes: the network cannot fall idle within it, and only the quiet
    // frames at its end count towards that.
    if (quietFrames + numSamples < framesUntilSilent)
    {
        auto last = numSamples - 1;

        while (last >= 0 && isQuiet(sendLeft, sendRight, last))
            --last;

        if (last >= 0)
        {
            quietFrames = numSamples - 1 - last;
            idle = false;
        }
        else
        {
            quietFrames += numSamples;
        }

        return numSamples;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (!isQuiet(sendLeft, sendRight, i))
        {
            quietFrames = 0;
            idle = false;
        }
        else if (++quietFrames >= framesUntilSilent)
        {
            idle = true;
            return i;
        }
    }

    return numSamples;
}

template <typename RunNetwork>
void DistanceReverb::processRuns(const float* sendLeft, const float* sendRight, int numSamples, RunNetwork&& runNetwork)
{
    if (sendLeft != nullptr && sendRight == nullptr)
        sendRight = sendLeft;

    const auto offset = [](const float* p, int i) { return p != nullptr ? p + i : nullptr; };

    for (int i = 0; i < numSamples;)
    {
        if (idle)
        {
            i += framesToSkip(offset(sendLeft, i), offset(sendRight, i), numSamples - i);

            if (i == numSamples)
                break;
        }

        const auto count = framesToRun(offset(sendLeft, i), offset(sendRight, i), std::min(numSamples - i, runLength));

        diffuse(diffusersLeft, sendLeft != nullptr ? sendLeft + i : nullptr, diffusedLeft.data(), count);
        diffuse(diffusersRight, sendRight != nullptr ? sendRight + i : nullptr, diffusedRight.data(), count);

        runNetwork(i, count);

        // A run that stopped short ended where the network fell idle; that frame is skipped.
        i += count + (idle ? 1 : 0);
    }
}

void DistanceReverb::process(const float* sendLeft, const float* sendRight, float* left, float* right, int numSamples)
{
    if (!isPrepared() || left == nullptr)
        return;

    static_assert(leftOutRow == 3 && rightOutRow == 5, "the outputs below are rows 3 and 5");

    if (right == nullptr)
    {
        const auto outScale = norm * outputGain * monoGain;

        processRuns(sendLeft, sendRight, numSamples,
                    [&](int start, int count)
                    {
                        auto* out = left + start;
                        runNetwork<false>(count,
                                          [=](auto f, int i, const auto& ends, const auto&) FLYVANE_INLINE
                                          {
                                              using F = decltype(f);
                                              simd::store(out + i,
                                                          simd::load<F>(out + i) + (ends[3] + ends[5]) * outScale);
                                          });
                    });
        return;
    }

    const auto outScale = norm * outputGain * 1.0f;

    processRuns(sendLeft, sendRight, numSamples,
                [&](int start, int count)
                {
                    auto* l = left + start;
                    auto* r = right + start;
                    runNetwork<false>(count,
                                      [=](auto f, int i, const auto& ends, const auto&) FLYVANE_INLINE
                                      {
                                          using F = decltype(f);
                                          simd::store(l + i, simd::load<F>(l + i) + ends[3] * outScale);
                                          simd::store(r + i, simd::load<F>(r + i) + ends[5] * outScale);
                                      });
                });
}

void DistanceReverb::process(const float* sendLeft, const float* sendRight, float* const* outputs,
                             const DiffuseField& field, int numSamples)
{
    if (!isPrepared() || outputs == nullptr)
        return;

    // Which Hadamard row each decorrelated output takes: first the six rows over the lines' ends
    // that carry the tail evenly, the stereo sides' first; then the rows over the halfway taps;
    // last the two rows the inputs enter by.
    struct Source
    {
        size_t row;
        bool halfway;
        float trim;
    };

    constexpr std::array<Source, maxDiffuseChannels> sources { {
        { leftOutRow, false, 1.0f },
        { rightOutRow, false, 1.0f },
        { 0, false, 1.0f },
        { 1, false, 1.0f },
        { 2, false, 1.0f },
        { 4, false, 1.0f },
        { 0, true, halfwayTrim },
        { 1, true, halfwayTrim },
        { 2, true, halfwayTrim },
        { 3, true, halfwayTrim },
        { 4, true, halfwayTrim },
        { 5, true, halfwayTrim },
        { 6, true, halfwayTrim },
        { 7, true, halfwayTrim },
        { leftInRow, false, inputRowTrim },
        { rightInRow, false, inputRowTrim },
    } };

    struct Feed
    {
        float* out = nullptr;
        float gain = 0.0f;
        size_t row = 0;
        bool halfway = false;
    };

    std::array<Feed, maxDiffuseChannels> feeds {};
    auto numFeeds = 0;
    auto halfway = false;

    for (int c = 0; c < std::min(field.numChannels, static_cast<int>(maxDiffuseChannels)); ++c)
    {
        const auto gain = field.gains[static_cast<size_t>(c)];

        if (outputs[c] == nullptr || !(std::abs(gain) > 0.0f) || !std::isfinite(gain))
            continue;

        const auto& source = sources[static_cast<size_t>(c)];
        feeds[static_cast<size_t>(numFeeds++)] = { outputs[c], gain * (norm * outputGain) * source.trim, source.row,
                                                   source.halfway };
        halfway = halfway || source.halfway;
    }

    processRuns(sendLeft, sendRight, numSamples,
                [&](int start, int count)
                {
                    const auto emit = [&](auto f, int i, const auto& ends, const auto& halfways) FLYVANE_INLINE
                    {
                        using F = decltype(f);

                        for (int j = 0; j < numFeeds; ++j)
                        {
                            const auto& feed = feeds[static_cast<size_t>(j)];
                            const auto& u = feed.halfway ? halfways[feed.row] : ends[feed.row];
                            auto* out = feed.out + start + i;
                            simd::store(out, simd::load<F>(out) + u * feed.gain);
                        }
                    };

                    if (halfway)
                        runNetwork<true>(count, emit);
                    else
                        runNetwork<false>(count, emit);
                });
}

namespace
{
// The 8 x 8 Hadamard transform in place, in three rounds of butterflies.
template <typename F> inline FLYVANE_INLINE void hadamard(std::array<F, DistanceReverb::numLines>& v)
{
    for (size_t half = 4; half >= 1; half >>= 1)
    {
        for (size_t k = 0; k < DistanceReverb::numLines; ++k)
        {
            if ((k & half) == 0)
            {
                const auto sum = v[k] + v[k + half];
                v[k + half] = v[k] - v[k + half];
                v[k] = sum;
            }
        }
    }
}
} // namespace

template <bool halfwayTaps, typename Emit> void DistanceReverb::runNetwork(int numSamples, Emit&& emit)
{
    const auto* a = diffusedLeft.data();
    const auto* b = diffusedRight.data();

    // Each line delivers the run of frames read lengths[k] back and the sample before it, for
    // its damping, and, when asked, the run halfway along.
    std::array<const float*, numLines> from {}, halfwayFrom {};
    std::array<float*, numLines> to {};

    for (size_t k = 0; k < numLines; ++k)
    {
        from[k] = lines[k].read(writePosition - lengths[k] - 1);
        halfwayFrom[k] = lines[k].read(writePosition - halfwayLengths[k] - 1);
        to[k] = lines[k].write(writePosition);
    }

    // In locals, since the stores below could alias the members.
    const auto dampNow = now, dampBefore = before, halfwayDampNow = halfwayNow, halfwayDampBefore = halfwayBefore;

    simd::forEachBatch(0, numSamples,
                       [&](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           std::array<F, numLines> v;

                           // Damping, then the Hadamard transform.
                           for (size_t k = 0; k < numLines; ++k)
                               v[k] = dampNow[k] * simd::load<F>(from[k] + i + 1) +
                                      dampBefore[k] * simd::load<F>(from[k] + i);

                           hadamard(v);

                           if constexpr (halfwayTaps)
                           {
                               std::array<F, numLines> h;

                               for (size_t k = 0; k < numLines; ++k)
                                   h[k] = halfwayDampNow[k] * simd::load<F>(halfwayFrom[k] + i + 1) +
                                          halfwayDampBefore[k] * simd::load<F>(halfwayFrom[k] + i);

                               hadamard(h);
                               emit(f, i, v, h);
                           }
                           else
                           {
                               emit(f, i, v, v);
                           }

                           // The inputs enter every line at +-norm, so each line gets one of two sums of the
                           // scaled inputs or its negative.
                           static_assert(leftIn[0] == norm && rightIn[0] == norm, "the inputs enter at +-norm");
                           const auto x = norm * simd::load<F>(a + i), y = norm * simd::load<F>(b + i);
                           const auto same = x + y, opposite = x - y;

                           for (size_t k = 0; k < numLines; ++k)
                           {
                               const auto scaled = v[k] * norm;
                               const auto& sum = leftIn[k] == rightIn[k] ? same : opposite;
                               simd::store(to[k] + i, leftIn[k] > 0.0f ? scaled + sum : scaled - sum);
                           }
                       });

    for (size_t k = 0; k < numLines; ++k)
        lines[k].commit(writePosition, numSamples);

    writePosition = (writePosition + numSamples) & (lines.front().size() - 1);
}
} // namespace flyvane

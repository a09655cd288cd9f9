#include "DistanceReverb.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

int nextPowerOfTwo(int n)
{
    int p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

int samplesOf(double ms, double rate)
{
    return static_cast<int>(std::lround(ms * 0.001 * rate));
}

float finiteOrZero(float x)
{
    return x - x == 0.0f ? x : 0.0f;
}

constexpr float norm = 0.35355339f; // 1 / sqrt(8): keeps the matrix lossless
constexpr float outputGain = 0.5f;
constexpr float monoGain = 0.70710678f;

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

void DistanceReverb::Ring::prepare(int capacity)
{
    samples.assign(static_cast<size_t>(nextPowerOfTwo(capacity)), 0.0f);
    mask = static_cast<int>(samples.size()) - 1;
}

const float* DistanceReverb::Ring::read(int start, int count, float* scratch) const
{
    const auto from = static_cast<size_t>(start & mask);

    if (from + static_cast<size_t>(count) <= samples.size())
        return samples.data() + from;

    const auto first = samples.size() - from;
    std::memcpy(scratch, samples.data() + from, first * sizeof(float));
    std::memcpy(scratch + first, samples.data(), (static_cast<size_t>(count) - first) * sizeof(float));
    return scratch;
}

float* DistanceReverb::Ring::beginWrite(int start, int count, float* scratch)
{
    const auto to = static_cast<size_t>(start & mask);
    return to + static_cast<size_t>(count) <= samples.size() ? samples.data() + to : scratch;
}

void DistanceReverb::Ring::finishWrite(int start, const float* written, int count)
{
    const auto to = static_cast<size_t>(start & mask);

    if (written == samples.data() + to)
        return;

    const auto first = std::min(static_cast<size_t>(count), samples.size() - to);
    std::memcpy(samples.data() + to, written, first * sizeof(float));
    std::memcpy(samples.data(), written + first, (static_cast<size_t>(count) - first) * sizeof(float));
}

// Both Schroeder allpasses of a side in one pass over the run, from its send (null for silence) to
// out. The run is no longer than their delays, so it reads only older samples.
void DistanceReverb::diffuse(std::array<Allpass, 2>& pair, const float* send, float* out, int numSamples,
                             float* scratch)
{
    auto& first = pair[0];
    auto& second = pair[1];
    const auto* __restrict firstDelayed = first.ring.read(first.position - first.length, numSamples, scratch);
    auto* __restrict firstWritten = first.ring.beginWrite(first.position, numSamples, scratch + numSamples);
    const auto* __restrict secondDelayed =
        second.ring.read(second.position - second.length, numSamples, scratch + 2 * numSamples);
    auto* __restrict secondWritten = second.ring.beginWrite(second.position, numSamples, scratch + 3 * numSamples);
    auto* __restrict y = out;

    if (send == nullptr)
    {
        auto* silence = scratch + 4 * numSamples;
        std::fill(silence, silence + numSamples, 0.0f);
        send = silence;
    }

    const auto* __restrict x = send;

    int i = 0;

#if FLYVANE_SSE2
    const auto gain = _mm_set1_ps(diffuserGain);
    const auto zero = _mm_setzero_ps();

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto input = _mm_loadu_ps(x + i);
        const auto finite = _mm_and_ps(input, _mm_cmpeq_ps(_mm_sub_ps(input, input), zero));
        const auto d = _mm_loadu_ps(firstDelayed + i), e = _mm_loadu_ps(secondDelayed + i);
        const auto v = _mm_add_ps(finite, _mm_mul_ps(gain, d));
        _mm_storeu_ps(firstWritten + i, v);
        const auto u = _mm_sub_ps(d, _mm_mul_ps(gain, v));
        const auto w = _mm_add_ps(u, _mm_mul_ps(gain, e));
        _mm_storeu_ps(secondWritten + i, w);
        _mm_storeu_ps(y + i, _mm_sub_ps(e, _mm_mul_ps(gain, w)));
    }
#endif

    for (; i < numSamples; ++i)
    {
        const auto v = finiteOrZero(x[i]) + diffuserGain * firstDelayed[i];
        firstWritten[i] = v;
        const auto u = firstDelayed[i] - diffuserGain * v;
        const auto w = u + diffuserGain * secondDelayed[i];
        secondWritten[i] = w;
        y[i] = secondDelayed[i] - diffuserGain * w;
    }

    for (auto* diffuser : { &first, &second })
    {
        const auto* written = diffuser == &first ? firstWritten : secondWritten;
        diffuser->ring.finishWrite(diffuser->position, written, numSamples);
        diffuser->position = (diffuser->position + numSamples) & diffuser->ring.mask;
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

    for (auto* diffusers : { &diffusersLeft, &diffusersRight })
        for (auto& diffuser : *diffusers)
            diffuser.ring.prepare(diffuser.length + runLength + 1);

    // One capacity for all lines, so they share a write position: the longest line, the run
    // written ahead of it, and the extra sample its damping reads.
    for (auto& line : lines)
        line.prepare(lengths.back() + runLength + 2);

    diffusedLeft.assign(static_cast<size_t>(runLength), 0.0f);
    diffusedRight.assign(static_cast<size_t>(runLength), 0.0f);
    wrappedReads.assign(static_cast<size_t>(numLines * (runLength + 1)), 0.0f);
    wrappedWrites.assign(static_cast<size_t>(numLines * (runLength + 1)), 0.0f);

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

    framesUntilSilent = static_cast<int>(std::clamp(silentAfterDecays * decaySeconds * rate, 1.0, 1.0e9));
    clear();
}

bool DistanceReverb::isPrepared() const
{
    return !lines.front().samples.empty();
}

void DistanceReverb::clear()
{
    for (auto& line : lines)
        std::fill(line.samples.begin(), line.samples.end(), 0.0f);

    for (auto* diffusers : { &diffusersLeft, &diffusersRight })
    {
        for (auto& diffuser : *diffusers)
        {
            std::fill(diffuser.ring.samples.begin(), diffuser.ring.samples.end(), 0.0f);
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
    auto floats = diffusedLeft.size() + diffusedRight.size() + wrappedReads.size() + wrappedWrites.size();

    for (const auto& line : lines)
        floats += line.samples.size();

    for (const auto* diffusers : { &diffusersLeft, &diffusersRight })
        for (const auto& diffuser : *diffusers)
            floats += diffuser.ring.samples.size();

    return floats * sizeof(float);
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

void DistanceReverb::process(const float* sendLeft, const float* sendRight, float* left, float* right, int numSamples)
{
    if (!isPrepared() || left == nullptr)
        return;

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

        diffuse(diffusersLeft, sendLeft != nullptr ? sendLeft + i : nullptr, diffusedLeft.data(), count,
                wrappedReads.data());
        diffuse(diffusersRight, sendRight != nullptr ? sendRight + i : nullptr, diffusedRight.data(), count,
                wrappedReads.data());

        runNetwork(diffusedLeft.data(), diffusedRight.data(), left + i, right != nullptr ? right + i : nullptr, count);

        // A run that stopped short ended where the network fell idle; that frame is skipped.
        i += count + (idle ? 1 : 0);
    }
}

void DistanceReverb::runNetwork(const float* a, const float* b, float* left, float* right, int numSamples)
{
    if (right == nullptr)
        runNetwork<true>(a, b, left, nullptr, numSamples);
    else
        runNetwork<false>(a, b, left, right, numSamples);
}

template <bool mono>
void DistanceReverb::runNetwork(const float* a, const float* b, float* left, float* right, int numSamples)
{
    // Each line delivers the run of frames read lengths[k] back and the sample before it, for
    // its damping; rings that wrap within the run go through scratch.
    std::array<const float*, numLines> from {};
    std::array<float*, numLines> to {};

    for (size_t k = 0; k < numLines; ++k)
    {
        from[k] = lines[k].read(writePosition - lengths[k] - 1, numSamples + 1,
                                wrappedReads.data() + k * static_cast<size_t>(runLength + 1));
        to[k] = lines[k].beginWrite(writePosition, numSamples,
                                    wrappedWrites.data() + k * static_cast<size_t>(runLength + 1));
    }

    const auto outScale = norm * outputGain * (mono ? monoGain : 1.0f);
    const auto* __restrict in0 = from[0];
    const auto* __restrict in1 = from[1];
    const auto* __restrict in2 = from[2];
    const auto* __restrict in3 = from[3];
    const auto* __restrict in4 = from[4];
    const auto* __restrict in5 = from[5];
    const auto* __restrict in6 = from[6];
    const auto* __restrict in7 = from[7];
    auto* __restrict out0 = to[0];
    auto* __restrict out1 = to[1];
    auto* __restrict out2 = to[2];
    auto* __restrict out3 = to[3];
    auto* __restrict out4 = to[4];
    auto* __restrict out5 = to[5];
    auto* __restrict out6 = to[6];
    auto* __restrict out7 = to[7];
    auto* __restrict l = left;
    auto* __restrict r = right;
    const auto* __restrict inputA = a;
    const auto* __restrict inputB = b;

    int i = 0;

#if FLYVANE_SSE2
    // The same steps on four frames at a time.
    const std::array<const float*, numLines> ins { in0, in1, in2, in3, in4, in5, in6, in7 };
    const std::array<float*, numLines> outs { out0, out1, out2, out3, out4, out5, out6, out7 };
    const auto scale = _mm_set1_ps(outScale);
    const auto normalise = _mm_set1_ps(norm);

    // The damping gains once, not on every pass of the loop: the stores below could alias them.
    __m128 nowGain[numLines], beforeGain[numLines];

    for (size_t k = 0; k < numLines; ++k)
    {
        nowGain[k] = _mm_set1_ps(now[k]);
        beforeGain[k] = _mm_set1_ps(before[k]);
    }

    for (; i + 4 <= numSamples; i += 4)
    {
        __m128 v[numLines];

        for (size_t k = 0; k < numLines; ++k)
            v[k] = _mm_add_ps(_mm_mul_ps(nowGain[k], _mm_loadu_ps(ins[k] + i + 1)),
                              _mm_mul_ps(beforeGain[k], _mm_loadu_ps(ins[k] + i)));

        for (size_t half = 4; half >= 1; half >>= 1)
        {
            for (size_t k = 0; k < numLines; ++k)
            {
                if ((k & half) == 0)
                {
                    const auto sum = _mm_add_ps(v[k], v[k + half]);
                    v[k + half] = _mm_sub_ps(v[k], v[k + half]);
                    v[k] = sum;
                }
            }
        }

        if constexpr (mono)
        {
            _mm_storeu_ps(l + i, _mm_add_ps(_mm_loadu_ps(l + i), _mm_mul_ps(_mm_add_ps(v[3], v[5]), scale)));
        }
        else
        {
            _mm_storeu_ps(l + i, _mm_add_ps(_mm_loadu_ps(l + i), _mm_mul_ps(v[3], scale)));
            _mm_storeu_ps(r + i, _mm_add_ps(_mm_loadu_ps(r + i), _mm_mul_ps(v[5], scale)));
        }

        // The inputs enter every line at +-norm, so each line gets one of four sums of the two
        // scaled inputs, and those are two sums and their negatives: the same bits as scaling
        // each input per line, since negation and round-to-nearest commute.
        const auto x = _mm_mul_ps(normalise, _mm_loadu_ps(inputA + i));
        const auto y = _mm_mul_ps(normalise, _mm_loadu_ps(inputB + i));
        const auto same = _mm_add_ps(x, y), opposite = _mm_sub_ps(x, y);

        for (size_t k = 0; k < numLines; ++k)
        {
            static_assert(leftIn[0] == norm && rightIn[0] == norm, "the inputs enter at +-norm");
            const auto scaled = _mm_mul_ps(v[k], normalise);
            const auto matched = leftIn[k] == rightIn[k];
            const auto sum = matched ? same : opposite;
            const auto stored = leftIn[k] > 0.0f ? _mm_add_ps(scaled, sum) : _mm_sub_ps(scaled, sum);
            _mm_storeu_ps(outs[k] + i, stored);
        }
    }
#endif

    for (; i < numSamples; ++i)
    {
        // Damping, then the 8 x 8 Hadamard transform in three rounds of butterflies.
        const auto s0 = now[0] * in0[i + 1] + before[0] * in0[i];
        const auto s1 = now[1] * in1[i + 1] + before[1] * in1[i];
        const auto s2 = now[2] * in2[i + 1] + before[2] * in2[i];
        const auto s3 = now[3] * in3[i + 1] + before[3] * in3[i];
        const auto s4 = now[4] * in4[i + 1] + before[4] * in4[i];
        const auto s5 = now[5] * in5[i + 1] + before[5] * in5[i];
        const auto s6 = now[6] * in6[i + 1] + before[6] * in6[i];
        const auto s7 = now[7] * in7[i + 1] + before[7] * in7[i];

        const auto p0 = s0 + s4, p1 = s1 + s5, p2 = s2 + s6, p3 = s3 + s7;
        const auto p4 = s0 - s4, p5 = s1 - s5, p6 = s2 - s6, p7 = s3 - s7;
        const auto q0 = p0 + p2, q1 = p1 + p3, q2 = p0 - p2, q3 = p1 - p3;
        const auto q4 = p4 + p6, q5 = p5 + p7, q6 = p4 - p6, q7 = p5 - p7;
        const auto h0 = q0 + q1, h1 = q0 - q1, h2 = q2 + q3, h3 = q2 - q3;
        const auto h4 = q4 + q5, h5 = q4 - q5, h6 = q6 + q7, h7 = q6 - q7;

        static_assert(leftOutRow == 3 && rightOutRow == 5, "the outputs below are rows 3 and 5");

        if constexpr (mono)
        {
            l[i] += (h3 + h5) * outScale;
        }
        else
        {
            l[i] += h3 * outScale;
            r[i] += h5 * outScale;
        }

        const auto x = inputA[i], y = inputB[i];
        out0[i] = h0 * norm + (leftIn[0] * x + rightIn[0] * y);
        out1[i] = h1 * norm + (leftIn[1] * x + rightIn[1] * y);
        out2[i] = h2 * norm + (leftIn[2] * x + rightIn[2] * y);
        out3[i] = h3 * norm + (leftIn[3] * x + rightIn[3] * y);
        out4[i] = h4 * norm + (leftIn[4] * x + rightIn[4] * y);
        out5[i] = h5 * norm + (leftIn[5] * x + rightIn[5] * y);
        out6[i] = h6 * norm + (leftIn[6] * x + rightIn[6] * y);
        out7[i] = h7 * norm + (leftIn[7] * x + rightIn[7] * y);
    }

    for (size_t k = 0; k < numLines; ++k)
        lines[k].finishWrite(writePosition, to[k], numSamples);

    writePosition = (writePosition + numSamples) & lines.front().mask;
}
} // namespace flyvane

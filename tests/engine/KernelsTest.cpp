// The costly kernels as each instruction set builds them: every set this processor runs is held to
// the scalar clipper and to the others, not only the one the dispatch takes here.

#include "dsp/Kernels.h"
#include "dsp/GainStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace kernels = flyvane::kernels;

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

std::vector<float> noise(size_t size, unsigned seed, float scale)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-scale, scale);
    std::vector<float> x(size);

    for (auto& s : x)
        s = uniform(random);

    return x;
}

// Counts that leave every tail: none, less than a batch of each set, and more than a group.
const std::vector<int>& counts()
{
    static const std::vector<int> all { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100, 128, 129, 1001, 1005 };
    return all;
}

TEST(Kernels, ThePortableSetComesFirstAndTheStagesRunTheLast)
{
    const auto sets = kernels::runnableSets();
    ASSERT_FALSE(sets.empty());

    std::string names;

    for (const auto& set : sets)
        names += std::string(" ") + set.name;

    std::printf("instruction sets run here:%s\n", names.c_str());

    const auto h = noise(200, 1, 0.1f), line = noise(200 + 300, 2, 0.5f);

    for (const auto& [set, kernel] :
         { std::pair { sets.front(), kernels::convolvePortable }, std::pair { sets.back(), kernels::convolve } })
    {
        std::vector<float> expected(128 + kernels::widestBatch), got(expected.size());
        set.convolve(h.data(), 200, line.data() + 200, 128, expected.data());
        kernel(h.data(), 200, line.data() + 200, 128, got.data());

        for (size_t i = 0; i < 128; ++i)
            ASSERT_TRUE(sameBits(got[i], expected[i])) << set.name << ", frame " << i;
    }
}

TEST(Kernels, EverySetClipsWithTheScalarClippersBits)
{
    std::vector<float> all = { nan, -nan, inf, -inf, 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0f, -1.0f, 3.0e38f, -3.0e38f };

    while (all.size() < 1005)
        all.push_back(-1.5f + static_cast<float>(all.size()) * 0.003f);

    for (const auto& set : kernels::runnableSets())
        for (const auto n : counts())
            for (const auto gain : { 1.0f, 0.25118864f, 3.9810717f })
            {
                const std::vector<float> values(all.begin(), all.begin() + n);
                const std::vector<float> wet(values.rbegin(), values.rend());
                auto clipped = values;
                set.clip(clipped.data(), n, gain);

                for (size_t i = 0; i < values.size(); ++i)
                    ASSERT_TRUE(sameBits(clipped[i], flyvane::clipShape(values[i] * gain)))
                        << set.name << ": " << values[i] << " x " << gain << " of " << n;

                for (const auto m : { 0.0f, 0.375f, 1.0f })
                {
                    auto mixed = values;
                    set.mixAndClip(mixed.data(), wet.data(), n, 1.0f - m, m, gain);

                    for (size_t i = 0; i < values.size(); ++i)
                    {
                        const auto expected = flyvane::clipShape(((1.0f - m) * values[i] + m * wet[i]) * gain);
                        // A sum of two NaNs (NaN beside 0 x inf) is a NaN whose sign is the compiler's
                        // choice of operand order in this reference, which changes with -O: a NaN must
                        // pass through, and every other value keep its bits.
                        if (std::isnan(expected))
                            ASSERT_TRUE(std::isnan(mixed[i]))
                                << set.name << ": " << values[i] << " and " << wet[i] << " at " << m << " of " << n;
                        else
                            ASSERT_TRUE(sameBits(mixed[i], expected))
                                << set.name << ": " << values[i] << " and " << wet[i] << " at " << m << " of " << n;
                    }
                }
            }
}

// Each frame's sum is taken tap by tap in one order, so sets that round alike (all fusing, or
// none) give the same bits, and every set is within rounding of the sum in double.
TEST(Kernels, SetsThatRoundAlikeConvolveAlike)
{
    const auto sets = kernels::runnableSets();
    constexpr int most = 1005;

    for (const auto taps : { 1, 8, 61, 256 })
    {
        const auto h = noise(static_cast<size_t>(taps), 3, 0.2f);
        const auto line = noise(static_cast<size_t>(taps + most + kernels::widestBatch), 4, 0.5f);
        const auto* newest = line.data() + taps;

        for (const auto n : counts())
        {
            std::vector<std::vector<float>> outs;

            for (const auto& set : sets)
            {
                outs.emplace_back(static_cast<size_t>(n + kernels::widestBatch), nan);
                set.convolve(h.data(), taps, newest, n, outs.back().data());
            }

            for (int i = 0; i < n; ++i)
            {
                double exact = 0.0;

                for (int k = 0; k < taps; ++k)
                    exact += static_cast<double>(h[static_cast<size_t>(k)]) * newest[i - k];

                for (size_t s = 0; s < sets.size(); ++s)
                {
                    const auto got = outs[s][static_cast<size_t>(i)];
                    ASSERT_NEAR(got, exact, 1.0e-5) << sets[s].name << ", " << taps << " taps, frame " << i;

                    for (size_t t = 0; t < s; ++t)
                        if (sets[t].fused == sets[s].fused)
                            ASSERT_TRUE(sameBits(got, outs[t][static_cast<size_t>(i)]))
                                << sets[s].name << " and " << sets[t].name << ", " << taps << " taps, frame " << i;
                }
            }
        }
    }
}
} // namespace

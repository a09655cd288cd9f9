#include "passes/OnsetDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr float threshold = -24.0f;
constexpr int hold = 2400; // 50 ms

// A mono signal in one buffer, run through a fresh detector in blocks of the given size.
std::vector<int> onsetsOf(const std::vector<float>& signal, int blockSize, int holdFrames = hold,
                          float thresholdDb = threshold)
{
    flyvane::OnsetDetector detector;
    detector.prepare(rate);
    std::vector<int> found;
    int frames[64];

    for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
    {
        const auto count = static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), signal.size() - start));
        const float* channels[] = { signal.data() + start };
        const auto n = detector.detect(channels, 1, count, thresholdDb, holdFrames, frames, 64);

        for (int k = 0; k < n; ++k)
            found.push_back(static_cast<int>(start) + frames[k]);
    }

    return found;
}

float gainOf(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

// A short decaying burst of a sine, as a drum hit gives.
void addHit(std::vector<float>& signal, int at, float peak)
{
    for (int i = 0; i < 4800 && at + i < static_cast<int>(signal.size()); ++i)
        signal[static_cast<size_t>(at + i)] +=
            peak * std::exp(-static_cast<float>(i) / 600.0f) * std::sin(static_cast<float>(i) * 0.3f + 1.0f);
}

TEST(OnsetDetector, HitsStartCuesAtTheirOwnSampleAtAnyBlockSize)
{
    const std::vector<int> hits { 1000, 9000, 20017, 33333, 47000 };
    std::vector<float> signal(60000, 0.0f);

    for (const auto at : hits)
        addHit(signal, at, 0.5f);

    for (const auto blockSize : { 1, 64, 512, 60000 })
    {
        SCOPED_TRACE(blockSize);
        const auto found = onsetsOf(signal, blockSize);
        ASSERT_EQ(found.size(), hits.size());

        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_GE(found[k], hits[k]);
            EXPECT_LE(found[k], hits[k] + 16);
        }
    }
}

TEST(OnsetDetector, OneSoundGivesOneCue)
{
    struct Case
    {
        const char* label;
        std::vector<float> signal;
    };
    std::vector<float> note(96000, 0.0f), roll(48000, 0.0f);

    // A note held for two seconds, with a slow tremolo that dips 4 dB.
    for (size_t i = 1000; i < note.size(); ++i)
        note[i] =
            0.3f * (0.8f + 0.2f * std::sin(static_cast<float>(i) * 0.0005f)) * std::sin(static_cast<float>(i) * 0.06f);

    // Hits closer together than the hold-off.
    for (const auto at : { 1000, 1600, 2200 })
        addHit(roll, at, 0.5f);

    for (const auto& c : { Case { "a sustained note", note }, Case { "three hits within 50 ms", roll } })
        EXPECT_EQ(onsetsOf(c.signal, 64).size(), 1u) << c.label;
}

TEST(OnsetDetector, AHitIsHeldOffForTheHoldAndCountsAgainAfterIt)
{
    std::vector<float> signal(48000, 0.0f);
    addHit(signal, 1000, 0.5f);
    addHit(signal, 13000, 0.5f);

    EXPECT_EQ(onsetsOf(signal, 64, 24000), (std::vector<int> { 1000 }))
        << "a pass of half a second holds the second off";
    EXPECT_EQ(onsetsOf(signal, 64, 11000).size(), 2u);
}

TEST(OnsetDetector, NothingBelowTheThresholdCues)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> signal(96000);
    const auto peak = gainOf(threshold - 10.0f);

    for (auto& x : signal)
        x = peak * noise(random);

    EXPECT_TRUE(onsetsOf(signal, 64).empty());

    // Not even with a value that is not a number among them.
    signal[5000] = std::nanf("");
    signal[6000] = INFINITY;
    EXPECT_TRUE(onsetsOf(signal, 64).empty());
}

TEST(OnsetDetector, ASoundMustFallBelowTheHysteresisBeforeItCuesAgain)
{
    // A tone at -20 dB that dips to -28 dB (below -24 - 6) and back, and one that dips to -27 dB.
    const auto tone = [](float dipDb)
    {
        std::vector<float> signal(144000, 0.0f);

        for (size_t i = 0; i < signal.size(); ++i)
        {
            const auto level = i >= 48000 && i < 96000 ? gainOf(dipDb) : gainOf(-20.0f);
            signal[i] = level * std::sin(static_cast<float>(i) * 0.05f);
        }

        return signal;
    };

    EXPECT_EQ(onsetsOf(tone(-32.0f), 64).size(), 2u);
    EXPECT_EQ(onsetsOf(tone(-27.0f), 64).size(), 1u);
}
} // namespace

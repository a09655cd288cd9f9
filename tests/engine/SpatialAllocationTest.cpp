/*
 * Checks that the spatial units allocate nothing while they run. A speaker panner, a third-order
 * encoder, a distance reverb and two diffuse fields are built and prepared before counting starts.
 * Eight 512-frame blocks then drive each of them along a course.
 */
#include "AllocationCounter.h"
#include "Courses.h"
#include "dsp/DistanceReverb.h"
#include "space/AmbisonicEncoder.h"
#include "space/AmbisonicOutputStage.h"
#include "space/DiffuseField.h"
#include "space/SpeakerPanner.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using namespace flyvane;

// Every spatial unit, made and prepared beforehand as the processor would, runs a few blocks
// (the first of each unit included) without a single allocation.
TEST(SpatialUnits, RunWithoutAllocatingOnceMade)
{
    constexpr int frames = 512, blocks = 8;
    const auto course = test::linePass(30.0, 20.0, frames * blocks);
    std::vector<float> source(frames * blocks, 0.5f);
    // Sixteen channels cover third-order ambisonics, (3 + 1)^2 = 16, and the twelve channels of
    // 7.1.4.
    std::vector<std::vector<float>> channels(16, std::vector<float>(frames, 0.0f)),
        wet(16, std::vector<float>(frames, 0.1f));
    std::array<float*, 16> out {};
    std::array<const float*, 16> wetIn {};
    std::array<std::vector<float>, 16> gainRows;

    for (size_t c = 0; c < 16; ++c)
    {
        out[c] = channels[c].data();
        wetIn[c] = wet[c].data();
        gainRows[c].assign(frames, 0.0f);
    }

    std::array<float*, 16> gains {};

    for (size_t c = 0; c < 16; ++c)
        gains[c] = gainRows[c].data();

    SpeakerPanner panner(SpeakerLayout::sevenPointOnePointFour());
    const AmbisonicEncoder encoder(3);
    DistanceReverb reverb;
    reverb.prepare(48000.0);
    const auto speakers = DiffuseField::forSpeakers(SpeakerLayout::sevenPointOnePointFour());
    const auto ambisonics = DiffuseField::forAmbisonics(3);

    // Counting starts here, so every buffer and unit above is made before it.
    const test::ScopedAllocationCounting counting;

    for (int block = 0; block < blocks; ++block)
    {
        const auto run = course.run(block * frames);
        const auto* s = source.data() + block * frames;
        panner.addPanned(s, run, out.data(), frames);
        panner.gains(run, frames, gains.data());
        encoder.addEncoded(s, run, out.data(), frames);
        // Each unit runs with both a moving course and a fixed direction. The reverb runs with and
        // without its second input.
        encoder.addEncoded(s, Direction::fromDegrees(30.0, 0.0), out.data(), frames);
        reverb.process(s, s, out.data(), speakers, frames);
        reverb.process(s, nullptr, out.data(), ambisonics, frames);
        ambisonicMixAndOutputStage(out.data(), wetIn.data(), 16, frames, 50.0f, 0.8f);
    }

    EXPECT_EQ(counting.count(), 0);
}
} // namespace

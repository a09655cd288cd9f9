/*
 * Holds a fixed number of equal-length float channels in nested vectors, and keeps a parallel
 * array of raw pointers to each channel's data so that tests can pass the engine a float* const*.
 * The pointer array belongs to one object's buffers, so the constructor, the copy constructor and
 * the copy assignment all rebuild it after the samples are in place.
 */
#pragma once

#include <cstddef>
#include <vector>

namespace flyvane::test
{
// Audio for the engine tests, which run without the framework: a few channels of samples and the
// array of channel pointers the engine's functions take.
class Channels
{
public:
    Channels(int numChannels, int numSamples, float value = 0.0f)
        : samples(static_cast<std::size_t>(numChannels),
                  std::vector<float>(static_cast<std::size_t>(numSamples), value))
    {
        refreshPointers();
    }

    // A copy's pointers must lead into its own vectors: keeping the other object's pointers would
    // make writes through this copy land in the source.
    Channels(const Channels& other) : samples(other.samples)
    {
        refreshPointers();
    }

    Channels& operator=(const Channels& other)
    {
        samples = other.samples;
        refreshPointers();
        return *this;
    }

    int getNumChannels() const
    {
        return static_cast<int>(samples.size());
    }
    int getNumSamples() const
    {
        // With no channels there is no first row to measure, so the length is reported as 0.
        return samples.empty() ? 0 : static_cast<int>(samples.front().size());
    }

    float* getWritePointer(int channel)
    {
        return pointers[static_cast<std::size_t>(channel)];
    }
    const float* getReadPointer(int channel) const
    {
        return pointers[static_cast<std::size_t>(channel)];
    }
    float* const* getArrayOfWritePointers()
    {
        return pointers.data();
    }

    float getSample(int channel, int i) const
    {
        return getReadPointer(channel)[i];
    }
    void setSample(int channel, int i, float value)
    {
        getWritePointer(channel)[i] = value;
    }

private:
    // The pointers are rebuilt from scratch in channel order, so pointer k always addresses
    // samples[k].
    void refreshPointers()
    {
        pointers.clear();

        for (auto& channel : samples)
            pointers.push_back(channel.data());
    }

    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};
} // namespace flyvane::test

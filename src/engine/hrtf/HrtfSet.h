#pragma once

#include "course/Direction.h"
#include "hrtf/HrirTable.h"
#include "space/SphereTriangulation.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace flyvane
{
// An HRTF set at a session's sample rate: the ear filters of every measured direction and their
// ITDs, and the triangles between the directions that any other direction is interpolated from.
// Immutable once built; building resamples and allocates, so it happens off the audio thread.
// Reading filters and ITDs allocates nothing.
class HrtfSet
{
public:
    using Weights = SphereTriangulation::Weights;

    // The set compiled into the plug-in (MIT's KEMAR, normal pinna).
    static std::unique_ptr<HrtfSet> builtIn(double sampleRate);

    // A user's SOFA file, read by the caller. No set, and a message for the user, on failure.
    static std::unique_ptr<HrtfSet> fromSofa(const void* bytes, std::size_t size, double sampleRate,
                                             std::string& message);

    // Any table, at any rate of its own.
    static std::unique_ptr<HrtfSet> fromTable(const HrirTable& table, double sampleRate, std::string& message);

    // The table the built-in set is made from.
    static HrirTable builtInTable();

    double sampleRate() const
    {
        return sampleRate_;
    }

    // Taps of each ear's filter, a multiple of eight.
    int taps() const
    {
        return taps_;
    }

    int numDirections() const
    {
        return static_cast<int>(itds_.size());
    }

    // The measurements around a direction and their weights; `hint` is the triangle found last.
    Weights weightsAt(Direction d, int hint = 0) const
    {
        return triangulation_.weightsAt(d, hint);
    }

    // The weighted filters, taps() each, and the weighted ITD.
    void filtersFor(const Weights& w, float* left, float* right) const;
    double itdFor(const Weights& w) const;

    // Filters and ITD (right ear's arrival minus the left's, in seconds: positive for a source on
    // the left) for a direction, interpolated between the measurements around it.
    void at(Direction d, float* left, float* right, double& itdSeconds) const;
    double itdAt(Direction d) const;

    std::size_t memoryBytes() const;

private:
    // Only the builders above make sets.
    struct Key
    {
    };

public:
    HrtfSet(Key, double sampleRate, int taps, SphereTriangulation triangulation);

private:
    const float* leftOf(int i) const
    {
        return filters_.data() + static_cast<std::size_t>(i) * 2 * static_cast<std::size_t>(taps_);
    }

    double sampleRate_;
    int taps_;
    SphereTriangulation triangulation_;
    std::vector<float> filters_;
    std::vector<float> itds_;
};
} // namespace flyvane

/*
 * Keeps each measurement's two ears side by side in one flat vector, so measurement i's left taps
 * start at i * 2 * taps and its right taps follow them; add and remove keep both vectors in step.
 */
#include "hrtf/HrirTable.h"

namespace flyvane
{
const float* HrirTable::left(int i) const
{
    return filters.data() + static_cast<std::size_t>(i) * 2 * static_cast<std::size_t>(taps);
}

const float* HrirTable::right(int i) const
{
    return left(i) + taps;
}

void HrirTable::add(const Measurement& m, const float* leftTaps, const float* rightTaps)
{
    measurements.push_back(m);
    filters.insert(filters.end(), leftTaps, leftTaps + taps);
    filters.insert(filters.end(), rightTaps, rightTaps + taps);
}

void HrirTable::remove(int i)
{
    const auto from = filters.begin() + static_cast<std::ptrdiff_t>(i) * 2 * taps;
    filters.erase(from, from + 2 * taps);
    measurements.erase(measurements.begin() + i);
}
} // namespace flyvane

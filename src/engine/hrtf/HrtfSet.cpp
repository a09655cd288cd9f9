/*
 * Every builder ends in fromTable, which checks the table, triangulates its directions and then
 * either copies each ear's filter or designs it again at the session's rate. The built-in path
 * first turns the embedded arrays into a table, and the SOFA path reads one first. Once built, a
 * direction is served by blending the three measurements that its triangle's weights name, both
 * for the filters and for the ITD.
 */
#include "hrtf/HrtfSet.h"

#include "hrtf/EmbeddedHrtf.h"
#include "hrtf/HrirDesign.h"
#include "hrtf/SofaReader.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
HrtfSet::HrtfSet(Key, double sampleRate, int taps, SphereTriangulation triangulation)
    : sampleRate_(sampleRate), taps_(taps), triangulation_(std::move(triangulation))
{
}

HrirTable HrtfSet::builtInTable()
{
    namespace embedded = embedded_hrtf;
    HrirTable table;
    table.sampleRate = embedded::sampleRate;
    table.taps = embedded::taps;

    for (int i = 0; i < embedded::count; ++i)
    {
        const auto* d = embedded::directions + 3 * i;
        // The embedded filters are laid out as the table's are, so the right ear's taps begin at
        // left + taps.
        const auto* left = embedded::filters + static_cast<std::ptrdiff_t>(i) * 2 * table.taps;
        table.add({ d[0], d[1], d[2] }, left, left + table.taps);
    }

    return table;
}

std::unique_ptr<HrtfSet> HrtfSet::builtIn(double sampleRate)
{
    std::string message;
    return fromTable(builtInTable(), sampleRate, message);
}

std::unique_ptr<HrtfSet> HrtfSet::fromSofa(const void* bytes, std::size_t size, double sampleRate, std::string& message)
{
    const auto table = SofaReader::read(bytes, size, message);
    return table ? fromTable(*table, sampleRate, message) : nullptr;
}

std::unique_ptr<HrtfSet> HrtfSet::fromTable(const HrirTable& table, double sampleRate, std::string& message)
{
    // The negated range test also turns away a NaN rate. The size check makes sure every
    // measurement has both ears' taps before left() and right() index into them.
    if (!(sampleRate >= 8000.0 && sampleRate <= 768000.0) || table.taps <= 0 ||
        table.filters.size() != static_cast<std::size_t>(table.size()) * 2 * static_cast<std::size_t>(table.taps))
    {
        message = "The HRTF set or the sample rate is invalid.";
        return nullptr;
    }

    std::vector<Direction> directions;

    for (const auto& m : table.measurements)
        directions.push_back(Direction::fromDegrees(m.azimuth, m.elevation));

    auto triangulation = SphereTriangulation::of(directions, message);

    if (!triangulation)
    {
        // SphereTriangulation::of wrote its own reason into message, so it is wrapped here rather
        // than replaced.
        message = "The HRTF set cannot be used: " + message + ".";
        return nullptr;
    }

    // Filters are copied unchanged only when the rate matches and their length already fits whole
    // batches of eight. In any other case every ear is designed again.
    const auto sameRate = std::abs(sampleRate - table.sampleRate) < 1.0e-6 && table.taps % 8 == 0;
    // The same time span at the new rate, in whole batches of eight.
    const auto span = static_cast<int>(std::ceil(table.taps * sampleRate / table.sampleRate - 1.0e-6));
    // For example, 128 taps at 44.1 kHz played at 48 kHz: 128 * 48000 / 44100 is about 139.3,
    // which gives a span of 140 and rounds up to 144 taps.
    const auto taps = sameRate ? table.taps : std::max(8, (span + 7) / 8 * 8);
    auto set = std::make_unique<HrtfSet>(Key(), sampleRate, taps, std::move(*triangulation));
    set->filters_.reserve(static_cast<std::size_t>(table.size()) * 2 * static_cast<std::size_t>(taps));

    for (int i = 0; i < table.size(); ++i)
    {
        for (const auto* ear : { table.left(i), table.right(i) })
        {
            if (sameRate)
                set->filters_.insert(set->filters_.end(), ear, ear + taps);
            else
            {
                // minimumPhase resamples only the magnitude, to the new rate and length; the
                // arrival time is carried by the ITD alone.
                const auto resampled = HrirDesign::minimumPhase(ear, table.taps, table.sampleRate, sampleRate, taps);
                set->filters_.insert(set->filters_.end(), resampled.begin(), resampled.end());
            }
        }

        // ITDs are in seconds, so they carry over to any rate unchanged.
        set->itds_.push_back(table.measurements[static_cast<std::size_t>(i)].itdSeconds);
    }

    return set;
}

void HrtfSet::filtersFor(const Weights& w, float* left, float* right) const
{
    // Each corner needs only one pointer: the right ear's taps directly follow the left's, which
    // is why the second loop reads indices taps_ to 2 * taps_ - 1.
    const auto* a = leftOf(w.corner[0]);
    const auto* b = leftOf(w.corner[1]);
    const auto* c = leftOf(w.corner[2]);
    const auto wa = w.weight[0], wb = w.weight[1], wc = w.weight[2];

    for (int k = 0; k < taps_; ++k)
        left[k] = wa * a[k] + wb * b[k] + wc * c[k];

    for (int k = taps_; k < 2 * taps_; ++k)
        right[k - taps_] = wa * a[k] + wb * b[k] + wc * c[k];
}

double HrtfSet::itdFor(const Weights& w) const
{
    auto itd = 0.0;

    // A plain weighted sum of the three corners' ITDs.
    for (std::size_t j = 0; j < 3; ++j)
        itd += static_cast<double>(w.weight[j]) * itds_[static_cast<std::size_t>(w.corner[j])];

    return itd;
}

void HrtfSet::at(Direction d, float* left, float* right, double& itdSeconds) const
{
    const auto w = weightsAt(d);
    filtersFor(w, left, right);
    itdSeconds = itdFor(w);
}

double HrtfSet::itdAt(Direction d) const
{
    return itdFor(weightsAt(d));
}

std::size_t HrtfSet::memoryBytes() const
{
    // Capacity rather than size, so the memory the vectors reserved is counted as well.
    return sizeof(*this) + filters_.capacity() * sizeof(float) + itds_.capacity() * sizeof(float) +
           triangulation_.memoryBytes();
}
} // namespace flyvane

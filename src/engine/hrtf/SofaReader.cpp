/*
 * Turns SOFA bytes into an HrirTable in stages. First come the size and signature checks and a
 * check of the end address that the HDF5 superblock records. Then libmysofa loads the data, and
 * the file must pass the convention test, libmysofa's own check and problemWith's limits.
 * Positions are then made spherical, and convert designs each ear's minimum-phase filter and works
 * out the ITD. Any stage that fails sets the message and returns no table, and the Sofa deleter
 * frees loaded data on every path.
 */
#include "hrtf/SofaReader.h"

#include "hrtf/HrirDesign.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace flyvane
{
namespace
{
struct FreeSofa
{
    void operator()(MYSOFA_HRTF* hrtf) const
    {
        mysofa_free(hrtf);
    }
};

using Sofa = std::unique_ptr<MYSOFA_HRTF, FreeSofa>;

// The name is copied into a string because mysofa_getAttribute takes a non-const char pointer. An
// attribute the file lacks gives an empty string.
std::string attribute(MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    std::string key(name);
    const auto* value = mysofa_getAttribute(attributes, key.data());
    return value == nullptr ? std::string() : std::string(value);
}

bool allFinite(const MYSOFA_ARRAY& array)
{
    // A missing array fails the test, while an empty array that has a pointer passes it.
    return array.values != nullptr &&
           std::all_of(array.values, array.values + array.elements, [](float v) { return std::isfinite(v); });
}

// The end-of-file address the HDF5 superblock records, or 0 when the superblock is not one this
// reader knows. libmysofa reads past the end of a file that is cut short, so such files are
// stopped here.
std::uint64_t recordedEnd(const unsigned char* bytes, std::size_t size)
{
    if (size < 16)
        return 0;

    // The version byte sits directly after the eight-byte signature. Versions below 2 keep the
    // offset size at a different byte than later ones.
    const auto version = bytes[8];
    const std::size_t offsetSize = version < 2 ? bytes[13] : bytes[9];
    const std::size_t at = version == 0   ? 24 + 2 * offsetSize
                           : version == 1 ? 28 + 2 * offsetSize
                                          : 12 + 2 * offsetSize;

    // Only versions up to 3 with offsets of 4 or 8 bytes are read, and the field must lie wholly
    // inside the bytes given.
    if (version > 3 || (offsetSize != 4 && offsetSize != 8) || at + offsetSize > size)
        return 0;

    std::uint64_t end = 0;

    // The address is stored little-endian: byte i supplies bits 8i and up.
    for (std::size_t i = 0; i < offsetSize; ++i)
        end |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);

    return end;
}

// Checks what the conversion relies on; an empty string when the set is usable.
std::string problemWith(const MYSOFA_HRTF& h)
{
    // These limits are the ones convert and delayOf index by. Once they pass, DataIR holds two
    // rows per measurement and every position and delay lookup stays in range.
    if (h.R != 2)
        return "it has " + std::to_string(h.R) + " receivers, not two ears";

    if (h.M < 3 || h.M > static_cast<unsigned>(SofaReader::maxMeasurements))
        return "it has " + std::to_string(h.M) + " directions (3 to " + std::to_string(SofaReader::maxMeasurements) +
               " are supported)";

    if (h.N < 8 || h.N > static_cast<unsigned>(SofaReader::maxLength))
        return "its responses are " + std::to_string(h.N) + " samples long (8 to " +
               std::to_string(SofaReader::maxLength) + " are supported)";

    if (h.C != 3 || h.SourcePosition.elements != h.M * 3 || !allFinite(h.SourcePosition))
        return "its source positions are missing or invalid";

    if (h.DataIR.elements != h.M * h.R * h.N || !allFinite(h.DataIR))
        return "its impulse responses are missing, of the wrong size or not finite";

    if (h.DataSamplingRate.elements < 1 || !allFinite(h.DataSamplingRate))
        return "it has no sample rate";

    if (const auto rate = h.DataSamplingRate.values[0]; rate < 8000.0f || rate > 384000.0f)
        return "its sample rate is " + std::to_string(static_cast<long>(rate)) + " Hz (8 to 384 kHz are supported)";

    // The delays may be absent, one pair shared by all measurements, or one pair per measurement;
    // delayOf handles exactly these three layouts.
    if (h.DataDelay.elements != 0 && h.DataDelay.elements != 2 && h.DataDelay.elements != 2 * h.M)
        return "its delays are of the wrong size";

    if (h.DataDelay.elements != 0 && !allFinite(h.DataDelay))
        return "its delays are not finite";

    return {};
}

// The extra delay the file gives an ear of a measurement, in samples.
double delayOf(const MYSOFA_HRTF& h, unsigned measurement, unsigned ear)
{
    if (h.DataDelay.elements == 0)
        return 0.0;

    // With two values the single pair applies to every measurement; otherwise row m holds
    // measurement m's pair.
    const auto row = h.DataDelay.elements == 2 ? 0u : measurement;
    return h.DataDelay.values[row * 2 + ear];
}

HrirTable convert(const MYSOFA_HRTF& h)
{
    const auto rate = static_cast<double>(h.DataSamplingRate.values[0]);
    const auto length = static_cast<int>(h.N);

    // Receivers are usually left then right, but the positions say which is which (y is left).
    const auto* receivers = h.ReceiverPosition.values;
    // For example, receivers at y = -0.09 and y = 0.09 give receivers[1] < receivers[4], so
    // receiver 1 is the left ear.
    const auto swapped = receivers != nullptr && h.ReceiverPosition.elements >= 6 && receivers[1] < receivers[4];
    const auto leftEar = swapped ? 1u : 0u, rightEar = 1u - leftEar;

    HrirTable table;
    table.sampleRate = rate;
    // The filters stay at the file's rate (inRate equals outRate below); fromTable resamples them
    // later if the session's rate differs.
    table.taps = HrirDesign::tapsAt(rate);

    for (unsigned m = 0; m < h.M; ++m)
    {
        // Rows are ordered by measurement and then by receiver, each holding N samples.
        const auto* left = h.DataIR.values + (m * 2 + leftEar) * h.N;
        const auto* right = h.DataIR.values + (m * 2 + rightEar) * h.N;
        const auto minimumLeft = HrirDesign::minimumPhase(left, length, rate, rate, table.taps);
        const auto minimumRight = HrirDesign::minimumPhase(right, length, rate, rate, table.taps);

        // The ITD is what the measured pair's correlation says, less what the minimum-phase pair
        // still has between them, so that the pair delayed by it correlates as the measurement.
        const auto measured = HrirDesign::lagSeconds(left, right, length, rate);
        const auto kept = HrirDesign::lagSeconds(minimumLeft.data(), minimumRight.data(), table.taps, rate);
        // The file's delays are in samples and become seconds here, right minus left to match the
        // ITD's sign.
        const auto fileDelays = (delayOf(h, m, rightEar) - delayOf(h, m, leftEar)) / rate;

        HrirTable::Measurement measurement;
        measurement.azimuth = h.SourcePosition.values[m * 3];
        measurement.elevation = h.SourcePosition.values[m * 3 + 1];
        // For example, a measured lag of 0.50 ms, 0.02 ms kept by the minimum-phase pair and no
        // file delays give an ITD of 0.48 ms.
        measurement.itdSeconds = static_cast<float>(measured - kept + fileDelays);
        table.add(measurement, minimumLeft.data(), minimumRight.data());
    }

    return table;
}
} // namespace

std::optional<HrirTable> SofaReader::read(const void* bytes, std::size_t size, std::string& message)
{
    static constexpr unsigned char hdf5Signature[] = { 0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n' };

    // The size is refused before any byte is looked at.
    if (size > maxBytes)
    {
        message = "The file is larger than " + std::to_string(maxBytes >> 20) + " MB.";
        return std::nullopt;
    }

    if (bytes == nullptr || size < sizeof(hdf5Signature) ||
        std::memcmp(bytes, hdf5Signature, sizeof(hdf5Signature)) != 0)
    {
        message = "The file is not a SOFA file.";
        return std::nullopt;
    }

    // An end of 0 means the superblock was not recognised, and an end past size means the bytes
    // stop before the file does.
    if (const auto end = recordedEnd(static_cast<const unsigned char*>(bytes), size); end == 0 || end > size)
    {
        message = "The SOFA file is cut short or damaged.";
        return std::nullopt;
    }

    auto error = 0;
    const Sofa sofa(mysofa_load_data(static_cast<const char*>(bytes), size, &error));

    if (sofa == nullptr || error != MYSOFA_OK)
    {
        message = "The SOFA file could not be read (libmysofa error " + std::to_string(error) + ").";
        return std::nullopt;
    }

    // The convention is tested before mysofa_check, so a file of another kind is named as such in
    // the message.
    if (const auto convention = attribute(sofa->attributes, "SOFAConventions"); convention != "SimpleFreeFieldHRIR")
    {
        message = "The SOFA file holds \"" + convention + "\" data, not an HRTF set (SimpleFreeFieldHRIR).";
        return std::nullopt;
    }

    if (const auto checked = mysofa_check(sofa.get()); checked != MYSOFA_OK)
    {
        message = "The SOFA file is not a valid HRTF set (libmysofa error " + std::to_string(checked) + ").";
        return std::nullopt;
    }

    if (const auto problem = problemWith(*sofa); !problem.empty())
    {
        message = "The SOFA file cannot be used: " + problem + ".";
        return std::nullopt;
    }

    // After this call, SourcePosition holds azimuth and elevation in degrees at offsets 0 and 1,
    // which convert reads directly.
    mysofa_tospherical(sofa.get());

    // The converted positions are checked again because convert copies them straight into the
    // table.
    if (!allFinite(sofa->SourcePosition))
    {
        message = "The SOFA file cannot be used: its source positions are invalid.";
        return std::nullopt;
    }

    return convert(*sofa);
}
} // namespace flyvane

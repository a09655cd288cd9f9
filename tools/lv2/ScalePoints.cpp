/*
 * Converts JUCE's normalised LV2 scale points to plain values. The ttl text is cut into blocks at
 * blank lines; blocks typed lv2:Parameter go through fixedParameter and the rest are copied as
 * they are. fixedParameter reads the block's minimum and maximum, finds each rdf:value after the
 * first lv2:scalePoint and checks it against both forms, rewriting normalised ones. One block it
 * cannot read makes the whole result nullopt.
 */
#include "ScalePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <vector>

namespace flyvane::lv2
{
namespace
{
constexpr auto valueKey = "rdf:value ";

// The printed points carry six significant digits.
constexpr double tolerance = 1.0e-5;

std::optional<double> numberAfter(const std::string& text, const std::string& key)
{
    const auto at = text.find(key);

    if (at == std::string::npos)
        return std::nullopt;

    const auto* start = text.c_str() + at + key.size();
    char* end = nullptr;
    const auto value = std::strtod(start, &end);
    // No number after the key counts as missing, so a bound in an unexpected form fails instead of
    // reading as 0.
    return end == start ? std::nullopt : std::optional<double>(value);
}

std::string printed(double value)
{
    std::ostringstream out;
    out << std::setprecision(9) << value;
    return out.str();
}

bool near(double a, double b, double scale)
{
    // The tolerance grows with the range but never drops below 1e-5: a range of 0 to 4 allows a
    // difference of 4e-5.
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(scale));
}

// One parameter's description, from its subject to the full stop that ends it.
std::optional<std::string> fixedParameter(std::string block)
{
    const auto points = block.find("lv2:scalePoint");
    const auto minimum = numberAfter(block, "lv2:minimum ");
    const auto maximum = numberAfter(block, "lv2:maximum ");

    // A parameter without scale points needs no bounds and passes unchanged.
    if (points == std::string::npos)
        return block;

    if (!minimum || !maximum)
        return std::nullopt;

    std::vector<size_t> starts;

    for (auto at = block.find(valueKey, points); at != std::string::npos; at = block.find(valueKey, at + 1))
        starts.push_back(at + std::string(valueKey).size());

    if (starts.size() < 2)
        return std::nullopt;

    const auto steps = static_cast<double>(starts.size() - 1);

    // From the last point back, so that earlier offsets stay valid.
    for (auto k = starts.size(); k-- > 0;)
    {
        const auto* start = block.c_str() + starts[k];
        char* end = nullptr;
        const auto written = std::strtod(start, &end);

        if (end == start)
            return std::nullopt;

        // For three points on a range of 0 to 2, point k = 1 has normalised 0.5 and plain 1: a
        // written 1 is kept, a written 0.5 becomes 1.
        const auto normalised = static_cast<double>(k) / steps;
        const auto plain = *minimum + normalised * (*maximum - *minimum);

        // The plain check comes first, since on a range of 0 to 1 both forms coincide and the
        // point is already right.
        if (near(written, plain, *maximum - *minimum))
            continue;

        if (!near(written, normalised, 1.0))
            return std::nullopt;

        block.replace(starts[k], static_cast<size_t>(end - start), printed(plain));
    }

    return block;
}
} // namespace

std::optional<std::string> withPlainScalePoints(const std::string& ttl)
{
    std::string result;
    size_t from = 0;

    while (from < ttl.size())
    {
        const auto blankLine = ttl.find("\n\n", from);
        const auto to = blankLine == std::string::npos ? ttl.size() : blankLine + 2;
        const auto block = ttl.substr(from, to - from);

        if (block.find("a lv2:Parameter") != std::string::npos)
        {
            const auto fixed = fixedParameter(block);

            if (!fixed)
                return std::nullopt;

            result += *fixed;
        }
        else
        {
            result += block;
        }

        from = to;
    }

    return result;
}
} // namespace flyvane::lv2

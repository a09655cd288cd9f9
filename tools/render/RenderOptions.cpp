#include "RenderOptions.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace flyvane::render
{
namespace
{
// The whole text must be a finite decimal number; "12abc", "" and "nan" are refused.
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod(utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;

    return value;
}

bool isParameterID(const juce::String& id)
{
    const auto& ids = flyvane::parameterIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

juce::String knownIDs()
{
    juce::StringArray ids;

    for (const auto& id : flyvane::parameterIDs())
        ids.add(id);

    return ids.joinIntoString(", ");
}
} // namespace

ParsedCommandLine parseCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedCommandLine result;
    Options options;
    juce::StringArray positional;

    const auto fail = [&result](const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        if (arg == "-h" || arg == "--help")
        {
            result.helpRequested = true;
            return result;
        }

        if (arg == "--force")
        {
            options.force = true;
            continue;
        }

        if (!arg.startsWith("--") || arg == "-" || arg == "--")
        {
            positional.add(arg);
            continue;
        }

        if (i + 1 >= arguments.size())
            return fail(arg + " needs a value");

        const auto value = arguments[++i];

        if (arg == "--tempo")
        {
            const auto bpm = parseNumber(value);

            if (!bpm || *bpm <= 0.0)
                return fail("--tempo needs a positive number of beats per minute, not '" + value + "'");

            options.tempo = *bpm;
        }
        else if (arg == "--set")
        {
            const auto equals = value.indexOfChar('=');

            if (equals <= 0)
                return fail("--set needs ID=VALUE, not '" + value + "'");

            const auto id = value.substring(0, equals).trim();
            const auto number = parseNumber(value.substring(equals + 1));

            if (!isParameterID(id))
                return fail("unknown parameter '" + id + "' (known: " + knownIDs() + ")");

            if (!number)
                return fail("--set " + id + " needs a number, not '" + value.substring(equals + 1) + "'");

            options.settings.emplace_back(id, *number);
        }
        else if (arg == "--state")
        {
            options.state = workingDirectory.getChildFile(value);
        }
        else if (arg == "--block")
        {
            const auto size = parseNumber(value);

            if (!size || *size < 1.0 || *size > 65536.0 || *size != std::floor(*size))
                return fail("--block needs a whole number of samples from 1 to 65536, not '" + value + "'");

            options.blockSize = static_cast<int>(*size);
        }
        else if (arg == "--tail")
        {
            const auto seconds = parseNumber(value);

            if (!seconds || *seconds < 0.0 || *seconds > 3600.0)
                return fail("--tail needs a number of seconds from 0 to 3600, not '" + value + "'");

            options.tailSeconds = *seconds;
        }
        else if (arg == "--plot")
        {
            options.plot = workingDirectory.getChildFile(value);
        }
        else
        {
            return fail("unknown option " + arg);
        }
    }

    if (positional.size() != 2)
        return fail(positional.size() < 2 ? "needs INPUT and OUTPUT files" : "too many file names: " + positional[2]);

    options.input = workingDirectory.getChildFile(positional[0]);
    options.output = workingDirectory.getChildFile(positional[1]);
    result.options = options;
    return result;
}

juce::String usageText()
{
    return "usage: flyvane-render [options] INPUT OUTPUT\n"
           "\n"
           "Processes INPUT (WAV, AIFF or FLAC, mono or stereo) through Flyvane as a playing host\n"
           "would and writes OUTPUT in the format its extension names (.wav, .aif/.aiff, .flac),\n"
           "at the input's sample rate and bit depth.\n"
           "\n"
           "options:\n"
           "  --tempo BPM        host tempo (default 120)\n"
           "  --set ID=VALUE     set a parameter in its own units, e.g. --set angle=200;\n"
           "                     repeatable; IDs: " +
           knownIDs() +
           "\n"
           "  --state FILE       load a saved state block first (--set wins over it)\n"
           "  --block N          samples per processing block (default 512)\n"
           "  --tail SECONDS     render this much silence after the input\n"
           "  --plot FILE.png    draw the left and right levels over time\n"
           "  --force            overwrite OUTPUT (and the plot) if they exist\n"
           "  -h, --help         show this text\n";
}
} // namespace flyvane::render

/*
 * Parses the render tool's command line into Options with CLI11. CommandLine declares each option
 * with a callback that checks its text through parseNumber, meterFor, settingFor or presetFor and
 * writes into its own Options field. A bad value goes to refuse, which throws
 * CLI::ValidationError. parse catches CLI11's exceptions and turns them into ParsedCommandLine's
 * error text or help flag. Paths resolve against the given working directory, and INPUT and OUTPUT
 * are resolved only after the parse succeeds. outputLayoutNames lists the names --layout accepts,
 * and outputLayoutNamed turns one into a channel set.
 */
#include "RenderOptions.h"

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetStore.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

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
    // Trimming first lets " 3 " through, since strtod would otherwise stop at the trailing space.
    // isfinite then drops "inf", which strtod accepts.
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

juce::String factoryPresetNames()
{
    juce::StringArray names;

    for (const auto& preset : flyvane::factoryPresets())
        names.add(preset.name);

    return names.joinIntoString(", ");
}

// What the user reads on a bad value: thrown from an option's callback, CLI11 passes it on as it is.
[[noreturn]] void refuse(const juce::String& message)
{
    throw CLI::ValidationError(message.toStdString());
}

// The value of a numeric option when the number fits; otherwise "NAME needs WHAT, not 'TEXT'".
double numberFor(const char* name, const std::string& text, const char* what, const std::function<bool(double)>& fits)
{
    // name and what only go into the message; fits alone decides whether the number is accepted.
    const auto number = parseNumber(juce::String::fromUTF8(text.c_str()));

    if (!number || !fits(*number))
        refuse(juce::String(name) + " needs " + what + ", not '" + juce::String::fromUTF8(text.c_str()) + "'");

    return *number;
}

// "N/D" as a time signature: 1 to 64 beats of a note value that is a power of two up to 64.
std::pair<int, int> meterFor(const std::string& text)
{
    const auto meter = juce::String::fromUTF8(text.c_str()).trim();
    const auto slash = meter.indexOfChar('/');
    // At most three digits keeps getIntValue in range. "4/4" passes; "-3/4" and "4/4.0" do not.
    const auto isWhole = [](const juce::String& part)
    { return part.isNotEmpty() && part.length() <= 3 && part.containsOnly("0123456789"); };

    if (slash > 0 && isWhole(meter.substring(0, slash)) && isWhole(meter.substring(slash + 1)))
    {
        const auto beats = meter.substring(0, slash).getIntValue();
        const auto noteValue = meter.substring(slash + 1).getIntValue();

        // n & (n - 1) is 0 only for powers of two: 8 & 7 = 0 passes, 6 & 5 = 4 is refused.
        if (beats >= 1 && beats <= 64 && noteValue >= 1 && noteValue <= 64 && (noteValue & (noteValue - 1)) == 0)
            return { beats, noteValue };
    }

    refuse("--meter needs N/D, from 1 to 64 beats of 1, 2, 4, 8, 16, 32 or 64, not '" +
           juce::String::fromUTF8(text.c_str()) + "'");
}

// "ID=VALUE" as a parameter ID and a value in the parameter's own units.
std::pair<juce::String, double> settingFor(const std::string& text)
{
    const auto setting = juce::String::fromUTF8(text.c_str());
    const auto equals = setting.indexOfChar('=');

    // equals is -1 without an '=' and 0 for an empty ID such as "=5"; both are refused.
    if (equals <= 0)
        refuse("--set needs ID=VALUE, not '" + setting + "'");

    const auto id = setting.substring(0, equals).trim();
    const auto valueText = setting.substring(equals + 1);

    if (!isParameterID(id))
        refuse("unknown parameter '" + id + "' (known: " + knownIDs() + ")");

    // Choices also go by their names, in any case: start=bars, trigger=audio, speedBpm=1/8.
    if (const auto index = choiceTexts(id).indexOf(valueText.trim(), true); index >= 0)
        return { id, static_cast<double>(index) };

    const auto value = parseNumber(valueText);

    if (!value)
        refuse("--set " + id + " needs a number, not '" + valueText + "'");

    return { id, *value };
}

// The preset a name means, by the store's rule: the factory's or the user's of exactly that name,
// else the one whose name differs only in case. A name that means neither cannot be used.
juce::String presetFor(const std::string& text)
{
    const auto name = juce::String::fromUTF8(text.c_str());
    const flyvane::PresetStore store;
    const auto found = store.find(name);

    // A factory match returns the factory preset's own spelling of its name.
    if (found.factory >= 0)
        return flyvane::factoryPresets()[static_cast<std::size_t>(found.factory)].name;

    if (found.user.isEmpty())
        refuse("unknown preset '" + name + "': no factory preset and no file of yours in " +
               store.getFolder().getFullPathName() + " has that name (--help lists the factory presets)");

    return found.user;
}

// The command line's grammar. Each option is declared once, with its help line, and fills its
// part of Options as the command line is parsed; the help text is CLI11's.
class CommandLine
{
public:
    explicit CommandLine(const juce::File& workingDirectoryToUse) : workingDirectory(workingDirectoryToUse)
    {
        app.description("Processes INPUT through Flyvane as a playing host would and writes OUTPUT in the format its\n"
                        "extension names (.wav, .aif/.aiff, .flac), at the input's sample rate and bit depth.");
        // The footer is built from the current parameter and preset lists, so it follows any
        // change to them.
        app.footer("IDs for --set: " + knownIDs().toStdString() + "; start also takes loop, bars or cue\n" +
                   "Factory presets for --preset: " + factoryPresetNames().toStdString() +
                   "; or the name of one of your own, in " +
                   flyvane::PresetStore::defaultFolder().getFullPathName().toStdString());
        app.set_help_flag("-h,--help", "show this text");
        // Unknown options and extra file names are reported in words of our own, below.
        app.allow_extras();

        // An empty type name keeps CLI11 from printing a type beside INPUT in the help.
        app.add_option("INPUT", inputPath, "WAV, AIFF or FLAC audio, mono or stereo")->required()->type_name("");
        app.add_option("OUTPUT", outputPath, "the processed audio")->required()->type_name("");

        addValueOption("--tempo", "BPM", "host tempo (default 120)",
                       [this](const std::string& text)
                       {
                           options.tempo = numberFor("--tempo", text, "a positive number of beats per minute",
                                                     [](double bpm) { return bpm > 0.0; });
                       });

        addRepeatedOption("--set", "ID=VALUE",
                          "a parameter in its own units, e.g. angle=200; repeatable, later ones win",
                          [this](const std::string& text) { options.settings.push_back(settingFor(text)); });

        addValueOption("--state", "FILE", "load a saved state block first (--set wins over it)",
                       [this](const std::string& path) { options.state = fileFor(path); });

        addValueOption("--preset", "NAME",
                       "start from a factory preset or one of your own, after --state (--set wins over it)",
                       [this](const std::string& name) { options.preset = presetFor(name); });

        addValueOption("--block", "N", "samples per processing block (default 512)",
                       [this](const std::string& text)
                       {
                           // fits only admits whole numbers from 1 to 65536, so the cast to int
                           // loses nothing.
                           options.blockSize = static_cast<int>(numberFor(
                               "--block", text, "a whole number of samples from 1 to 65536",
                               [](double size) { return size >= 1.0 && size <= 65536.0 && size == std::floor(size); }));
                       });

        addValueOption("--tail", "SECONDS", "render this much silence after the input",
                       [this](const std::string& text)
                       {
                           options.tailSeconds =
                               numberFor("--tail", text, "a number of seconds from 0 to 3600",
                                         [](double seconds) { return seconds >= 0.0 && seconds <= 3600.0; });
                       });

        addValueOption("--plot", "FILE.png",
                       "draw each channel's level over time; for Ambisonics W's, and the direction heard",
                       [this](const std::string& path) { options.plot = fileFor(path); });

        addRepeatedOption("--cue", "SECONDS",
                          "start one pass at this time from the start of INPUT; repeatable (implies start=cue)",
                          [this](const std::string& text)
                          {
                              // Times from 0 to 1e7 seconds are accepted.
                              options.cueSeconds.push_back(numberFor("--cue", text, "a time in seconds from 0 on",
                                                                     [](double seconds)
                                                                     { return seconds >= 0.0 && seconds <= 1.0e7; }));
                          });

        addValueOption("--midi", "FILE.mid",
                       "a standard MIDI file: every note-on starts a pass, placed by the file's own tempo map "
                       "(implies start=cue)",
                       [this](const std::string& path) { options.midi = fileFor(path); });

        addValueOption("--position", "BEATS",
                       "the song position in quarter notes at the start of INPUT (default 0), for start=bars",
                       [this](const std::string& text)
                       {
                           options.positionBeats =
                               numberFor("--position", text, "a number of quarter notes from -1000000 to 1000000",
                                         [](double beats) { return std::abs(beats) <= 1.0e6; });
                       });

        addValueOption("--sidechain", "FILE",
                       "audio for the onset detector to listen to instead of INPUT, with trigger=audio; the same "
                       "sample rate as INPUT",
                       [this](const std::string& path) { options.sidechain = fileFor(path); });

        addValueOption("--meter", "N/D",
                       "the time signature, with bars from quarter note 0 (default 4/4), for start=bars",
                       [this](const std::string& text)
                       { std::tie(options.meterNumerator, options.meterDenominator) = meterFor(text); });

        addValueOption("--layout", "NAME",
                       "the output layout, from a mono or stereo INPUT: stereo, 5.1, 7.1, 7.1.4, ambix1, ambix2 or "
                       "ambix3 (Ambisonics, ACN order, SN3D); default: the INPUT's own channels. A mono INPUT plays "
                       "in both channels of a stereo track for stereo",
                       [this](const std::string& text)
                       {
                           // Lowercasing lets "AmbiX1" match "ambix1", and the lowercase name is
                           // what gets stored.
                           const auto name = juce::String::fromUTF8(text.c_str()).trim().toLowerCase();

                           if (!outputLayoutNames().contains(name))
                               refuse("--layout needs one of " + outputLayoutNames().joinIntoString(", ") + ", not '" +
                                      juce::String::fromUTF8(text.c_str()) + "'");

                           options.layout = name;
                       });

        // The flag writes options.force directly rather than through a callback.
        app.add_flag("--force", options.force, "overwrite OUTPUT (and the plot) if they exist");
    }

    ParsedCommandLine parse(const juce::StringArray& arguments)
    {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed;

        // The loop runs from the last index down to 0, so arguments a b c are passed as c b a.
        for (auto i = arguments.size(); --i >= 0;)
            reversed.push_back(arguments[i].toStdString());

        ParsedCommandLine result;

        try
        {
            // Option callbacks run inside this call. A refuse there arrives as a ValidationError,
            // which the ParseError handler below reports with its own message.
            app.parse(reversed);
        }
        catch (const CLI::CallForHelp&)
        {
            result.helpRequested = true;
            return result;
        }
        catch (const CLI::RequiredError&)
        {
            const auto unexpected = unexpectedArgument();
            result.error = unexpected.isNotEmpty() ? unexpected : "needs INPUT and OUTPUT files";
            return result;
        }
        catch (const CLI::ArgumentMismatch& error)
        {
            // An option given last with no value after it, such as a trailing --tempo, lands here.
            result.error = optionLackingItsValue(error) + " needs a value";
            return result;
        }
        catch (const CLI::ParseError& error)
        {
            result.error = juce::String::fromUTF8(error.what());
            return result;
        }

        // The parse can succeed and still leave extras, which are reported as errors here.
        if (const auto unexpected = unexpectedArgument(); unexpected.isNotEmpty())
        {
            result.error = unexpected;
            return result;
        }

        // INPUT and OUTPUT are resolved only here, once CLI11 has filled inputPath and outputPath.
        options.input = fileFor(inputPath);
        options.output = fileFor(outputPath);
        // The filled Options are copied out. parseCommandLine builds a new CommandLine for each
        // parse, so values never carry over between calls.
        result.options = options;
        return result;
    }

    juce::String help() const
    {
        return juce::String::fromUTF8(app.help().c_str());
    }

private:
    // An option that takes one value; given twice, the later one wins.
    void addValueOption(const std::string& name, const std::string& valueName, const std::string& description,
                        const std::function<void(const std::string&)>& read)
    {
        // TakeLast hands only the last occurrence to the callback, so "--tempo 100 --tempo 140"
        // sets 140.
        app.add_option_function<std::string>(name, read, description)
            ->option_text(valueName)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // An option that takes one value each time it is given; every value counts, in order.
    void addRepeatedOption(const std::string& name, const std::string& valueName, const std::string& description,
                           const std::function<void(const std::string&)>& read)
    {
        // expected(1) makes each occurrence take exactly one value, and TakeAll passes every
        // occurrence's value to the callback in order. Disallowing extra args keeps "--cue 1 2"
        // from taking the 2, which is set aside as an extra name instead.
        app.add_option_function<std::vector<std::string>>(
               name,
               [read](const std::vector<std::string>& values)
               {
                   for (const auto& value : values)
                       read(value);
               },
               description)
            ->option_text(valueName)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    juce::File fileFor(const std::string& path) const
    {
        // A relative path is taken from the working directory; an absolute one stands as given.
        return workingDirectory.getChildFile(juce::String::fromUTF8(path.c_str()));
    }

    // What CLI11 set aside: an option it does not know, or a file name beyond INPUT and OUTPUT.
    juce::String unexpectedArgument() const
    {
        const auto extras = app.remaining();

        for (const auto& extra : extras)
            if (extra.size() > 1 && extra[0] == '-')
                return "unknown option " + juce::String::fromUTF8(extra.c_str());

        // Only the first extra name is reported.
        return extras.empty() ? juce::String() : "too many file names: " + juce::String::fromUTF8(extras[0].c_str());
    }

    // CLI11 starts the message with the option's name.
    juce::String optionLackingItsValue(const CLI::ArgumentMismatch& error) const
    {
        const std::string message = error.what();

        for (const auto* option : app.get_options())
            if (message.rfind(option->get_name() + ":", 0) == 0)
                return juce::String::fromUTF8(option->get_name().c_str());

        return "an option";
    }

    const juce::File workingDirectory;
    // The app name is the one shown in the help's usage line.
    CLI::App app { "", "flyvane-render" };
    Options options;
    std::string inputPath, outputPath;
};
} // namespace

juce::StringArray outputLayoutNames()
{
    return { "stereo", "5.1", "7.1", "7.1.4", "ambix1", "ambix2", "ambix3" };
}

juce::AudioChannelSet outputLayoutNamed(const juce::String& name)
{
    using Set = juce::AudioChannelSet;

    if (name == "stereo")
        return Set::stereo();

    if (name == "5.1")
        return Set::create5point1();

    if (name == "7.1")
        return Set::create7point1();

    if (name == "7.1.4")
        return Set::create7point1point4();

    // The trailing number is the order, so "ambix3" gives a third-order set.
    if (name.startsWith("ambix"))
        return Set::ambisonic(name.getTrailingIntValue());

    // Any name not handled above yields a disabled set.
    return Set::disabled();
}

ParsedCommandLine parseCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    return CommandLine(workingDirectory).parse(arguments);
}

juce::String usageText()
{
    // An empty working directory does no harm here, because producing help resolves no paths.
    return CommandLine(juce::File()).help();
}
} // namespace flyvane::render

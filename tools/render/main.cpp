// flyvane-render: processes an audio file through Flyvane as a playing host would.

#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace
{
constexpr auto programName = "flyvane-render";

// A bar that redraws itself in place; only used when stderr is a terminal.
class ProgressBar
{
public:
    // fraction is clamped to 0 to 100 percent, and the bar is redrawn only when the whole percent
    // changes. For 0.456 that is 45%, which fills 45 * 40 / 100 = 18 of the 40 cells.
    void show(double fraction)
    {
        const auto percent = juce::jlimit(0, 100, static_cast<int>(fraction * 100.0));

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int barWidth = 40;
        const auto filled = percent * barWidth / 100;
        std::cerr << "\rrendering [" << std::string(static_cast<size_t>(filled), '#')
                  << std::string(static_cast<size_t>(barWidth - filled), '.') << "] " << percent << "%" << std::flush;
    }

    // Clears only when a bar was drawn. The 60 spaces cover the widest line, 57 characters at
    // 100%.
    void finish()
    {
        if (lastPercent >= 0)
            std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }

private:
    // -1 means nothing has been drawn yet, so the first show always draws.
    int lastPercent = -1;
};

int run(const juce::StringArray& arguments)
{
    // Relative paths in the arguments are resolved against the working directory.
    const auto parsed = flyvane::render::parseCommandLine(arguments, juce::File::getCurrentWorkingDirectory());

    if (parsed.helpRequested)
    {
        std::cout << flyvane::render::usageText();
        return 0;
    }

    if (!parsed.options)
    {
        std::cerr << programName << ": " << parsed.error << " (see --help)\n";
        // Exit codes are 0 for help or success, 2 for bad arguments and 1 for a failed render.
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    ProgressBar bar;
    flyvane::render::RenderHooks hooks;
    hooks.warning = [&bar](const juce::String& message)
    {
        // The bar is blanked first so the warning starts on a clean line.
        bar.finish();
        std::cerr << programName << ": warning: " << message << "\n";
    };

    // Progress is shown only on a terminal, so redirected stderr gets no carriage-return redraws.
    if (isatty(fileno(stderr)) != 0)
        hooks.progress = [&bar](double fraction) { bar.show(fraction); };

    const auto result = flyvane::render::renderFile(*parsed.options, hooks);
    // Clears the bar before any error message is printed.
    bar.finish();

    if (result.failed())
    {
        std::cerr << programName << ": " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    return run(arguments);
}

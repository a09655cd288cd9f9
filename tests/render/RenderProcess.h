#pragma once

#include <juce_core/juce_core.h>

namespace flyvane::test
{
struct RendererRun
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

// Runs the built flyvane-render as a user would, with stdout and stderr on a pipe rather than a
// terminal. A renderer that hangs hangs the test, until ctest's timeout ends it.
inline RendererRun runRenderer(const juce::StringArray& arguments)
{
    juce::StringArray command { FLYVANE_RENDER_EXE };
    command.addArray(arguments);
    juce::ChildProcess process;

    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " FLYVANE_RENDER_EXE };

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return { static_cast<int>(process.getExitCode()), output };
}
} // namespace flyvane::test

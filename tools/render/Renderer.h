#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace flyvane::render
{
struct RenderHooks
{
    // Opens the stream a (temporary) output file is written through. Empty: a file stream.
    // Tests pass one that fails part-way, as a full disk does.
    std::function<std::unique_ptr<juce::OutputStream>(const juce::File&)> openOutput;
    // Called after each block with the fraction done, 0 to 1.
    std::function<void(double)> progress;
    // A one-line warning, such as a clamped parameter value.
    std::function<void(const juce::String&)> warning;
};

// Processes options.input through a FlyvaneAudioProcessor as a playing host would and writes
// options.output (and options.plot). On failure returns a one-line reason and leaves no
// output behind: everything is written to a temporary file in the same folder first and
// renamed over the target only when complete.
juce::Result renderFile(const Options& options, const RenderHooks& hooks = {});
} // namespace flyvane::render

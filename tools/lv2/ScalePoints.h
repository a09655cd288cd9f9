#pragma once

#include <optional>
#include <string>

namespace flyvane::lv2
{
// JUCE 7.0.5 writes the scale points of a discrete LV2 parameter as normalised values (k / (n - 1)),
// while hosts send and show parameter values in the parameter's own units (the index, for a
// choice). Returns the dsp.ttl text with every scale point's rdf:value in those units: the
// parameter's minimum plus k steps of its range. Points already in those units stay as they are;
// nullopt when a point is neither, so that a change in JUCE's output fails the build.
std::optional<std::string> withPlainScalePoints(const std::string& ttl);
} // namespace flyvane::lv2

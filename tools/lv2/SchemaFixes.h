#pragma once

#include <optional>
#include <string>

namespace flyvane::lv2
{
// Edits that make the description JUCE 7.0.5 writes agree with the LV2 schemas, as sord_validate
// checks it. Each leaves text that already agrees as it is, so that the step can run again.

// dsp.ttl: the plug-in typed doap:Project too, the domain of the doap:maintainer and doap:release
// it carries; and the state key JUCE's presets recall a program by (plug:Program) described as a
// property. nullopt when the plug-in's subject is not where JUCE writes it, so that a change in
// JUCE's output fails the build.
std::optional<std::string> withPluginDescribed(const std::string& dsp);

// ui.ttl: JUCE lists ui:noUserResize, a feature, as extension data, and opts:interface, extension
// data, as a feature. Both are listed rightly as well; the wrong entries go.
std::string withUiListsCorrected(const std::string& ui);
} // namespace flyvane::lv2

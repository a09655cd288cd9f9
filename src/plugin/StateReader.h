#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

namespace flyvane
{
// The type of the parameter tree, and so the root tag of a saved state.
constexpr const char* stateType = "PARAMETERS";

// A saved state, read as far as it can be used.
struct SavedState
{
    // The root and its children in their order, as the parameter tree will hold them. A child
    // naming a parameter holds its "value" as a number, or no "value" when the stored one was not
    // a finite number; every other child is carried along as stored, to be saved again.
    juce::ValueTree tree;

    // Each parameter the state names, by ID, with the plain value it stores (the last child naming
    // it wins), before it is fitted to the parameter's range. Empty when that value is missing or
    // not a finite number: the parameter then takes its default. Parameters the state does not
    // name are absent; they keep their values.
    std::map<juce::String, std::optional<double>> values;
};

// Reads the block that getStateInformation writes (the framework's binary-wrapped XML of the
// parameter tree), as this build, earlier ones and JUCE 8 builds write it. Nothing when the bytes
// hold no usable state: a wrong wrapper, text that is not a well-formed document with a
// "PARAMETERS" root, a document type, a processing instruction inside the root, or nesting deeper
// than any state has.
std::optional<SavedState> readState(const void* data, std::size_t sizeInBytes);

// The same for the text of such a state without the framework's wrapper, as a preset file holds it.
std::optional<SavedState> readStateText(std::string_view utf8);
} // namespace flyvane

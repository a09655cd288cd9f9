#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

// Finds the editor's controls by their component IDs, wherever they sit under the window, so that
// tests do not depend on the order or the nesting of the children.
namespace flyvane::controls
{
inline juce::Component* find(juce::Component& root, const juce::String& componentID)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == componentID)
            return child;
        if (auto* found = find(*child, componentID))
            return found;
    }
    return nullptr;
}

// The control with this ID and type; a missing one fails the test that asked for it.
template <typename Control> Control& get(juce::Component& root, const juce::String& componentID)
{
    if (auto* control = dynamic_cast<Control*>(find(root, componentID)))
        return *control;
    throw std::logic_error(("no control \"" + componentID + "\" of the expected type").toStdString());
}

inline juce::Slider& slider(juce::Component& editor, const juce::String& parameterID)
{
    return get<juce::Slider>(editor, parameterID + "Slider");
}

inline juce::Label& label(juce::Component& editor, const juce::String& parameterID)
{
    return get<juce::Label>(editor, parameterID + "Label");
}

inline juce::ToggleButton& button(juce::Component& editor, const juce::String& parameterID)
{
    return get<juce::ToggleButton>(editor, parameterID + "Button");
}
} // namespace flyvane::controls

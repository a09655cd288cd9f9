#pragma once

#include "RenderOptions.h"
#include "RenderTestFiles.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace flyvane::test
{
// Render tests' fixture: a scratch folder, and options reading and writing files in it.
class Renderer : public ::testing::Test
{
protected:
    render::Options optionsFor(const juce::String& inputName, const juce::String& outputName) const
    {
        render::Options o;
        o.input = folder.file(inputName);
        o.output = folder.file(outputName);
        return o;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder folder;
};
} // namespace flyvane::test

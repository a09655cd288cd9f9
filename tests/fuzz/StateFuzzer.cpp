// libFuzzer entry point: restores every input as a saved state, then checks that no parameter and
// no engine setting was left non-finite or out of range, and that what was restored saves and
// restores again.

#include "ParameterChecks.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    FlyvaneAudioProcessor processor;
};

void check(FlyvaneAudioProcessor& processor, const char* when)
{
    if (const auto problems = flyvane::test::parametersOutOfRange(processor); !problems.isEmpty())
    {
        std::fprintf(stderr, "%s: %s\n", when, problems.joinIntoString(", ").toRawUTF8());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One instance for the whole run, as a host keeps one while it loads project after project.
    static Fixture fixture;
    auto& processor = fixture.processor;

    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;

    processor.setStateInformation(data, static_cast<int>(size));
    check(processor, "after restoring the input");

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    check(processor, "after restoring its own save");
    return 0;
}

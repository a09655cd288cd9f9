// Host tests run on one JUCE message thread, as a DAW does: started before the first test and shut
// down after the last, which also unloads the bundles the tests opened.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class JuceEnvironment final : public testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns registered environments and deletes them at exit.
    testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}

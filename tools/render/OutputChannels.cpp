/*
 * Chooses the channels at each stage of a render: how many inputs the track feeds, the processor's
 * output set, and the set and channel order of the written file. fileLayoutOf starts with plain
 * discrete channels. For a named layout beyond stereo it tries the named set with the rear
 * surrounds renamed, then maps each file channel back to the output channel it takes.
 */
#include "OutputChannels.h"

namespace flyvane::render
{
juce::AudioChannelSet channelSetOf(int numChannels)
{
    // Any count above two also gives stereo.
    return numChannels == 0   ? juce::AudioChannelSet::disabled()
           : numChannels == 1 ? juce::AudioChannelSet::mono()
                              : juce::AudioChannelSet::stereo();
}

int mainInputsFor(const Options& options, int fileChannels)
{
    // Only the stereo layout forces two inputs; every other layout keeps the file's channel count.
    return options.layout == "stereo" ? 2 : fileChannels;
}

juce::AudioChannelSet outputSetFor(const Options& options, int numChannels)
{
    return options.layout.isEmpty() ? channelSetOf(numChannels) : outputLayoutNamed(options.layout);
}

std::pair<juce::AudioChannelSet, std::vector<int>> fileLayoutOf(const juce::AudioChannelSet& output,
                                                                juce::AudioFormat& format)
{
    using Set = juce::AudioChannelSet;
    auto file = Set::discreteChannels(output.size());

    // Ambisonic, mono and stereo outputs stay discrete, which makes the order below the identity.
    if (output.getAmbisonicOrder() < 0 && output.size() > 2)
    {
        Set named;

        // For 7.1, the rear pair becomes leftSurround and rightSurround. When the format rejects
        // the renamed set, the file stays discrete.
        for (const auto type : output.getChannelTypes())
            named.addChannel(type == Set::leftSurroundRear    ? Set::leftSurround
                             : type == Set::rightSurroundRear ? Set::rightSurround
                                                              : type);

        if (format.isChannelLayoutSupported(named))
            file = named;
    }

    std::vector<int> order;

    for (int c = 0; c < file.size(); ++c)
    {
        const auto type = file.getTypeOfChannel(c);
        // This undoes the renaming. A file leftSurround that the output does not have came from
        // the output's leftSurroundRear, so that is the channel looked up.
        const auto wanted = type == Set::leftSurround && !output.getChannelTypes().contains(Set::leftSurround)
                                ? Set::leftSurroundRear
                            : type == Set::rightSurround && !output.getChannelTypes().contains(Set::rightSurround)
                                ? Set::rightSurroundRear
                                : type;
        const auto index = file.isDiscreteLayout() ? c : output.getChannelIndexForType(wanted);
        // A channel type the output lacks falls back to its own position.
        order.push_back(index >= 0 ? index : c);
    }

    return { file, order };
}
} // namespace flyvane::render

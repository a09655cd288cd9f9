#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace flyvane::render
{
// Passes everything to another stream and remembers whether any write or flush failed.
// Audio writers own their stream and report little when the disk fills up (the WAV header
// and the FLAC trailer are written in destructors), so the flag lives outside, in failed.
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream(std::unique_ptr<juce::OutputStream> destination, bool& failed);
    ~CheckedOutputStream() override;

    void flush() override;
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write(const void* data, size_t numBytes) override;

private:
    void checkDestination();

    std::unique_ptr<juce::OutputStream> destination;
    bool& failed;
};
} // namespace flyvane::render

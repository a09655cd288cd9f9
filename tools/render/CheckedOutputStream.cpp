/*
 * Wraps an output stream and records any failure in a flag the caller owns, so writers that ignore
 * return values still leave a trace. Each failed write or seek sets the flag, and each flush,
 * including the one in the destructor, checks a file stream's status as well. The flag is only
 * ever set here, never cleared.
 */
#include "CheckedOutputStream.h"

namespace flyvane::render
{
CheckedOutputStream::CheckedOutputStream(std::unique_ptr<juce::OutputStream> dest, bool& failedFlag)
    : destination(std::move(dest)), failed(failedFlag)
{
    // A null destination marks failure at once; later calls then fail or report position 0 instead
    // of using it.
    if (destination == nullptr)
        failed = true;
    else
        checkDestination();
}

CheckedOutputStream::~CheckedOutputStream()
{
    flush();
}

void CheckedOutputStream::flush()
{
    if (destination == nullptr)
        return;

    destination->flush();
    checkDestination();
}

bool CheckedOutputStream::setPosition(juce::int64 newPosition)
{
    if (destination != nullptr && destination->setPosition(newPosition))
        return true;

    failed = true;
    return false;
}

juce::int64 CheckedOutputStream::getPosition()
{
    return destination != nullptr ? destination->getPosition() : 0;
}

bool CheckedOutputStream::write(const void* data, size_t numBytes)
{
    if (destination != nullptr && destination->write(data, numBytes))
        return true;

    failed = true;
    return false;
}

// A file stream buffers writes, so a full disk may only show in its status after a flush.
void CheckedOutputStream::checkDestination()
{
    if (const auto* file = dynamic_cast<juce::FileOutputStream*>(destination.get()))
        if (file->failedToOpen() || file->getStatus().failed())
            failed = true;
}
} // namespace flyvane::render

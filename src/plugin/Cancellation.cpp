/*
 * Cancellation sets an atomic flag and bumps an eventfd so a poller wakes; without an eventfd,
 * only the flag reports it.
 */
#include "Cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace flyvane
{
Cancellation::Cancellation() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Cancellation::~Cancellation()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Cancellation::cancel()
{
    const std::uint64_t one = 1;
    // Set before the write, so a reader woken by the eventfd already sees cancelled() true.
    cancelled_ = true;

    if (fd_ >= 0) [[maybe_unused]]
        const auto written = ::write(fd_, &one, sizeof(one));
}

bool Cancellation::cancelled() const
{
    return cancelled_;
}
} // namespace flyvane

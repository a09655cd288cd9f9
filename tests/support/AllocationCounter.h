#pragma once

namespace flyvane::test
{
// Counts heap allocations made by threads while they hold a ScopedAllocationCounting, and only
// those, so the framework's other threads cannot disturb a count taken on the audio thread.
// Every allocator is seen: operator new and the malloc family, in sanitizer builds too.
class ScopedAllocationCounting
{
public:
    ScopedAllocationCounting();
    ~ScopedAllocationCounting();

    ScopedAllocationCounting(const ScopedAllocationCounting&) = delete;
    ScopedAllocationCounting& operator=(const ScopedAllocationCounting&) = delete;

    // The allocations this thread made since this object was constructed.
    long count() const;

private:
    const long start;
};
} // namespace flyvane::test

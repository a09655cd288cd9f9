// Stand-ins for flyvane-sofa-reader that misbehave on purpose, for the tests of what the plug-in
// does about a reader that hangs or answers with more than it can hold. Built for the tests only;
// the plug-in never starts them unless a test names one.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
[[maybe_unused]] bool writeAll(const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);

    while (size > 0)
    {
        const auto done = ::write(STDOUT_FILENO, at, size);

        if (done <= 0)
            return false;

        at += done;
        size -= static_cast<std::size_t>(done);
    }

    return true;
}

template <typename T> [[maybe_unused]] bool put(T value)
{
    return writeAll(&value, sizeof(T));
}

// A table reply as large as a reply can be: the most directions at 384 kHz with its 1120 taps, all
// zeros, well formed (as SofaReply encodes it), about 180 MB.
[[maybe_unused]] bool hugeReply()
{
    constexpr std::int32_t taps = 1120, count = 20000;
    const std::vector<char> zeros(1 << 20, 0);
    auto left = static_cast<std::size_t>(count) * (3 + 2 * static_cast<std::size_t>(taps)) * sizeof(float);

    if (!put(std::uint32_t { 0x46565352 }) || !put(std::uint32_t { 1 }) || !put(384000.0) || !put(taps) || !put(count))
        return false;

    for (; left > 0; left -= std::min(left, zeros.size()))
        if (!writeAll(zeros.data(), std::min(left, zeros.size())))
            return false;

    return put(std::uint32_t { 0x454e4421 });
}
} // namespace

int main()
{
#if FLYVANE_TEST_READER_SLEEPS
    // Never answers and never closes its output: only a kill ends it.
    for (;;)
        ::pause();
#elif FLYVANE_TEST_READER_HUGE
    return hugeReply() ? 0 : 1;
#else
    return 0;
#endif
}

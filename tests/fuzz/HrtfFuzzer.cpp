// libFuzzer entry point: every input is a user's SOFA file for the binaural mode. It must give
// either a usable set (finite filters and ITDs in any direction) or no set and a message.

#include "hrtf/HrtfSet.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string message;
    const auto set = flyvane::HrtfSet::fromSofa(data, size, 48000.0, message);

    if (set == nullptr)
    {
        if (message.empty())
        {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }

        return 0;
    }

    std::vector<float> left(static_cast<size_t>(set->taps())), right(left.size());

    for (const auto& d : { flyvane::Direction::fromDegrees(0.0, 0.0), flyvane::Direction::fromDegrees(100.0, -80.0),
                           flyvane::Direction::fromDegrees(-45.0, 30.0) })
    {
        double itd = 0.0;
        set->at(d, left.data(), right.data(), itd);

        for (size_t k = 0; k < left.size(); ++k)
            if (!std::isfinite(left[k]) || !std::isfinite(right[k]))
                std::abort();

        if (!(std::abs(itd) < 0.01))
            std::abort();
    }

    return 0;
}

// libFuzzer entry point: every input is a user's SOFA file, parsed in flyvane-sofa-reader as the
// plug-in does it, and also taken as the reader's reply. Whatever the reader does (libmysofa
// crashing included) and whatever a reply holds, the caller gets a usable table or a message, and
// lives.

#include "IsolatedSofaReader.h"
#include "SofaReaderProgram.h"
#include "SofaReply.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void check(const std::optional<flyvane::HrirTable>& table, const std::string& message)
{
    if (table.has_value() == !message.empty())
    {
        std::fprintf(stderr, "a table with a message, or neither\n");
        std::abort();
    }

    if (table &&
        table->filters.size() != static_cast<std::size_t>(table->size()) * 2 * static_cast<std::size_t>(table->taps))
        std::abort();

    if (table)
        for (const auto v : table->filters)
            if (!std::isfinite(v))
                std::abort();
}
} // namespace

// The reader this build made; the fuzzer does not sit beside it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    flyvane::SofaReaderProgram::use(FLYVANE_SOFA_READER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string message;
    check(flyvane::SofaReply::decode(data, size, message), message);
    check(flyvane::IsolatedSofaReader::read(data, size, message, std::chrono::seconds(20)), message);
    return 0;
}

// The tests run from the build tree, where no reader sits beside them: they read users' SOFA files
// with the flyvane-sofa-reader this build made.

#include "SofaReaderProgram.h"

#include <gtest/gtest.h>

namespace
{
class BuiltSofaReader final : public testing::Environment
{
public:
    void SetUp() override
    {
        flyvane::SofaReaderProgram::use(FLYVANE_SOFA_READER);
    }
};

// GoogleTest owns registered environments and deletes them at exit.
[[maybe_unused]] const auto* const builtSofaReader = testing::AddGlobalTestEnvironment(new BuiltSofaReader);
} // namespace

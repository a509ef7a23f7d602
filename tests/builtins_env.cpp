// The program fills the command table in main; the unit tests do it before
// their first test.
#include <gtest/gtest.h>

#include "commands/commands.h"

namespace {

class Builtins : public ::testing::Environment {
 public:
  void SetUp() override { registerBuiltins(); }
};

[[maybe_unused]] ::testing::Environment *const builtins =
    ::testing::AddGlobalTestEnvironment(new Builtins);

}  // namespace

// A start-up script that another user left in the current directory is not
// run; one of root's is (root owns the system's shared scripts).
#include <unistd.h>

#include <string>

#include "tests/editor/pty/fault_run.h"

namespace {

using faultrun::Child;
using faultrun::Scratch;

TEST(StartupOwner, AnotherUsersScriptIsNotRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the script to the user nobody";
  for (const bool planted : {true, false}) {
    SCOPED_TRACE(planted);
    Scratch s;
    faultrun::spit(s / "_tovmel", "print ran\n");
    ASSERT_EQ(::chown((s / "_tovmel").c_str(), planted ? faultrun::nobodyUid() : 0, 0), 0);
    Child r(s, {});   // started in the home directory, where no trust is asked
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out().find("ran\n") != std::string::npos, !planted) << r.out();
    EXPECT_EQ(r.err(), planted ? "_tovmel: start-up script not run: it belongs to another user or others may write it.\n" : "");
  }
}

}  // namespace

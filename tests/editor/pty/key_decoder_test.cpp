// Escape sequences from the terminal with numbers no key has: decoded as
// unknown keys (the sanitizer build checks that no int overflows), and the
// line typed around them is intact.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/editor/pty/pty_shell.h"

namespace {

using namespace ptyh;

TEST(KeyDecoder, HugeParametersAreUnknownKeys) {
  PtySession s;
  ASSERT_TRUE(startShell(s, {"-Dprompt=$$ "}));
  const std::string huge(40, '9');
  ASSERT_TRUE(s.send("print a" + ("\x1b[" + huge + "~") + ("\x1b[1;" + huge + "A") +
                     ("\x1b[" + huge + ";" + huge + ";" + huge + ";" + huge + ";" + huge + "C") + "b"));
  ASSERT_TRUE(s.waitForText("$ print ab"));
  ASSERT_TRUE(run(s, ""));
  const std::vector<std::string> lines = s.screen().lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ab"), lines.end()) << s.describe();
}

}  // namespace

// The interpretation levels, seen through a recording built-in entered in
// the command table for the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/dosshell.h"
#include "foundation/zuhash.h"
#include "tests/shell/testshell.h"

namespace {

std::vector<std::string> calls;

int recordHandler(TovdosShell &, const ZuString &args) {
  calls.emplace_back(args.chars(), args.length());
  return 0;
}

int stopHandler(TovdosShell &, const ZuString &) {
  calls.emplace_back("stop");
  return 1;
}

using Calls = std::vector<std::string>;

class Interpret : public ::testing::Test {
 protected:
  void SetUp() override {
    TestShell make;   // fills the command table before the test adds to it
    TovdosShell::command.put("t_rec", new TovdosCommand(recordHandler));
    TovdosShell::command.put("t_stop", new TovdosCommand(stopHandler));
    calls.clear();
  }
  void TearDown() override {
    TovdosShell::command.remove("t_rec");
    TovdosShell::command.remove("t_stop");
    for (const char *k : {"ll", "swap", "t_rec", "many", "start", "v"}) {
      aliases.remove(k);
      properties.remove(k);
    }
  }
  // Runs one command at the given exit status; the calls made.
  Calls run(const char *cmd, int status = 0, int *result = nullptr) {
    calls.clear();
    TestShell shell;
    shell.setExitStatus(status);
    const int r = shell.interpret(cmd);
    if (result) *result = r;
    return calls;
  }
};

}  // namespace

TEST_F(Interpret, LogicalOperators) {
  const struct {
    const char *cmd;
    int status;
    Calls out;
    int result;
  } cases[] = {
      {"t_rec a && t_rec b", 0, {"a", "b"}, 0},
      {"t_rec a && t_rec b", 1, {"a"}, 0},
      {"t_rec a || t_rec b", 0, {"a"}, 0},
      {"t_rec a || t_rec b", 3, {"a", "b"}, 0},
      {"t_rec a&&t_rec b||t_rec c", 0, {"a", "b"}, 0},
      {"t_rec \"a && b\"", 1, {"\"a && b\""}, 0},
      {"t_stop && t_rec x", 0, {"stop", "x"}, 0},
      {"t_stop && t_rec x", 1, {"stop"}, -1},
      {"t_stop || t_rec x", 0, {"stop"}, -1},
      {"t_stop", 0, {"stop"}, -1},
      // The double-byte character whose trail byte is "|" does not make "||".
      {"t_rec \x83||| t_rec b", 1, {"\x83|", "b"}, 0},
      {"t_rec \x83|| t_rec b", 1, {"\x83| | t_rec b"}, 0},
  };
  for (const auto &c : cases) {
    int result = 99;
    EXPECT_EQ(run(c.cmd, c.status, &result), c.out) << c.cmd << " at " << c.status;
    EXPECT_EQ(result, c.result) << c.cmd;
  }
}

TEST_F(Interpret, RebuiltLine) {
  aliases.put("ll", new ZuString("t_rec -l"));
  aliases.put("swap", new ZuString("t_rec $2 $1 [$3]"));
  aliases.put("many", new ZuString("T_REC $1*$Tmore"));
  properties.put("v", new ZuString("val"));
  const struct {
    const char *cmd;
    Calls out;
  } cases[] = {
      {"ll x", {"-l x"}},
      {"LL x", {"-l x"}},
      {"swap a b", {"b a []"}},
      {"many a b c", {"a b c ;more"}},
      {"  t_rec   spaced  ", {"spaced"}},
      {"t_rec %v% $v \"$v\"", {"val val \"$v\""}},
      {"ll %v%", {"-l val"}},
      {"T_Rec MiXed", {"MiXed"}},
      {"t_rec a |& b", {"a  2>&1 | b"}},
      {"t_rec a | b|c", {"a | b  | c"}},
      {"t_rec \"a | b\"", {"\"a | b\""}},
      {"t_rec a 2>&1", {"a 2>&1"}},
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.cmd), c.out) << c.cmd;

  // An alias is substituted once, also when its text starts with its own name.
  aliases.put("t_rec", new ZuString("t_rec again"));
  EXPECT_EQ(run("t_rec x"), (Calls{"again x"}));
}

TEST_F(Interpret, BackgroundAndLabels) {
  properties.put("start", new ZuString("t_rec"));
  EXPECT_EQ(run("prog arg &"), (Calls{"prog arg"}));
  EXPECT_EQ(run("t_rec a |&"), (Calls{"a  2>&1 |"}));
  properties.remove("start");

  calls.clear();
  TestShell shell;
  EXPECT_EQ(shell.interpret(":Start  "), 0);
  EXPECT_EQ(shell.interpret(":"), 0);
  EXPECT_EQ(shell.interpret(": x Y"), 0);
  EXPECT_EQ(shell.labels, (std::vector<std::string>{"start", "x y"}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Interpret, MainloopRunsEveryCommandAndStopsAtAStop) {
  calls.clear();
  TestShell shell({"t_rec 1 ; t_rec 2", "# no", "t_rec 3 & t_rec 4", "t_stop", "t_rec never"});
  properties.put("start", new ZuString("t_rec"));
  EXPECT_EQ(shell.mainloop(), 0);
  properties.remove("start");
  EXPECT_EQ(calls, (Calls{"1", "2", "t_rec 3", "4", "stop"}));
}

// A word whose extension has a registered interpreter runs through it, with
// the file found along PATH (quoted when its path holds a blank).
TEST_F(Interpret, ExtensionAssociation) {
  char tmpl[] = "/tmp/tovdos-assoc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/with blank";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string file = dir + "/Tool.PL";
  std::fclose(std::fopen(file.c_str(), "w"));
  const char *oldPath = getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", dir.c_str(), 1);
  DosShell::executableSuffix.put("pl", new ZuString("t_rec perl"));

  const std::string found = dir + "\\Tool.PL";
  const struct {
    const char *cmd;
    Calls out;
  } cases[] = {
      {"Tool.PL a b", {"perl \"" + found + "\" a b"}},
      {"nosuch.pl x", {"perl nosuch.pl x"}},
      {"\"nosuch.pl\" x", {"perl \"nosuch.pl\" x"}},
      {"t_rec a.pl", {"a.pl"}},      // only the command word counts
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.cmd), c.out) << c.cmd;

  DosShell::executableSuffix.remove("pl");
  setenv("PATH", savedPath.c_str(), 1);
  std::remove(file.c_str());
  rmdir(dir.c_str());
  rmdir(tmpl);
}

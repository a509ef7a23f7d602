// The interpretation levels: the rebuilt line of interpret1, and dispatch
// seen through a recording built-in entered in the command table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/zuhash.h"
#include "shell/dosshell.h"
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

// Fails when its argument is "fail".
int failHandler(TovdosShell &shell, const ZuString &args) {
  calls.emplace_back(args.chars(), args.length());
  if (args == "fail") shell.fail();
  return 0;
}

using Calls = std::vector<std::string>;

class Interpret : public ::testing::Test {
 protected:
  void SetUp() override {
    TestShell make;   // fills the command table before the test adds to it
    TovdosShell::command.put("t_rec", new TovdosCommand(recordHandler));
    TovdosShell::command.put("t_stop", new TovdosCommand(stopHandler));
    TovdosShell::command.put("t_if", new TovdosCommand(failHandler));
    calls.clear();
  }
  void TearDown() override {
    TovdosShell::command.remove("t_rec");
    TovdosShell::command.remove("t_stop");
    TovdosShell::command.remove("t_if");
    for (const char *k : {"ll", "swap", "t_rec", "many", "dos", "start", "v"}) {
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
  std::string rebuilt(const char *piece) {
    TestShell shell;
    CommandText out;
    if (shell.rebuild(piece, out) == 0) return "<handled>";
    return std::string(out.chars(), out.length());
  }
};

}  // namespace

// "&&" and "||" read the result of the part before them, whatever the exit
// status was; a part that does not run leaves the result as it was.
TEST_F(Interpret, LogicalOperators) {
  const struct {
    const char *cmd;
    int status;
    Calls out;
    int result;
  } cases[] = {
      {"t_if a && t_if b", 0, {"a", "b"}, 0},
      {"t_if a && t_if b", 1, {"a", "b"}, 0},
      {"t_if fail && t_if b", 0, {"fail"}, 0},
      {"t_if a || t_if b", 3, {"a"}, 0},
      {"t_if fail || t_if b", 0, {"fail", "b"}, 0},
      {"t_if a&&t_if b||t_if c", 0, {"a", "b"}, 0},
      {"t_if fail && t_if b || t_if c", 0, {"fail", "c"}, 0},
      {"t_if a || t_if b && t_if c", 0, {"a", "c"}, 0},
      {"t_if fail || t_if fail || t_if c", 0, {"fail", "fail", "c"}, 0},
      {"t_rec \"a && b\"", 1, {"\"a && b\""}, 0},
      {"t_stop && t_rec x", 0, {"stop"}, -1},   // exit ends the chain
      {"t_if fail || t_stop && t_rec x", 0, {"fail", "stop"}, -1},
      {"t_if fail && t_stop", 0, {"fail"}, 0},
      {"t_stop || t_rec x", 0, {"stop"}, -1},
      {"t_stop", 0, {"stop"}, -1},
      // The trail byte "|" of a double-byte character is not half of "||".
      {"t_if \x83||| t_rec b", 0, {"\x83|"}, 0},
  };
  for (const auto &c : cases) {
    int result = 99;
    EXPECT_EQ(run(c.cmd, c.status, &result), c.out) << c.cmd << " at " << c.status;
    EXPECT_EQ(result, c.result) << c.cmd;
  }
}

TEST_F(Interpret, RebuiltLine) {
  aliases.put("ll", new ZuString("ls -l"));
  aliases.put("swap", new ZuString("ls $2 $1 [$3]"));
  aliases.put("many", new ZuString("x $1*$Tmore"));
  aliases.put("dos", new ZuString("copy $@"));
  const struct {
    const char *piece, *out;
  } cases[] = {
      {"  prog   a  b  ", "prog a  b"},
      {"prog", "prog "},
      {"ll x", "ls -l x"},
      {"LL x", "ls -l x"},
      {"swap a b", "ls b a []"},
      {"many a b c", "x a b c ;more"},
      {"dos -r a/b c/", "copy /r a\\b c\\."},
      {"ll a | swap b c", "ls -l a | ls c b []"},
      {"a |& b", "a 2>&1 | b "},
      {"a | b|c", "a  | b  | c "},
      {"a \"x | y\" | b", "a \"x | y\" | b "},
      {"a \x83| b", "a \x83| b"},       // a trail byte "|" is no pipe
      {"a 2>&1", "a 2>&1"},
      {"/bin/echo x/y", "\\bin\\echo x/y"},   // only the command word gets backslashes
      {"prog arg &", "start prog arg"},
      {"prog&", "start prog "},
      {"ll x &", "start ls -l x"},
      {"a |&", "a 2>&1 |  "},
      {":Label", "<handled>"},
      {"", "<handled>"},
      {"C:foo", "C:foo "},
  };
  for (const auto &c : cases) EXPECT_EQ(rebuilt(c.piece), c.out) << c.piece;

  properties.put("start", new ZuString("detach -q"));
  EXPECT_EQ(rebuilt("prog arg &"), "detach -q prog arg");
}

TEST_F(Interpret, AliasesAndVariablesReachTheBuiltIn) {
  aliases.put("ll", new ZuString("T_REC -l"));
  properties.put("v", new ZuString("val"));
  const struct {
    const char *cmd;
    Calls out;
  } cases[] = {
      {"ll x", {"-l x"}},
      {"t_rec %v% $v \"$v\"", {"val val \"$v\""}},
      {"ll %v%", {"-l val"}},
      {"T_Rec MiXed", {"MiXed"}},
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.cmd), c.out) << c.cmd;
  // An alias is substituted once, also when its text starts with its own name.
  aliases.put("t_rec", new ZuString("t_rec again"));
  EXPECT_EQ(run("t_rec x"), (Calls{"again x"}));
}

TEST_F(Interpret, Labels) {
  TestShell shell;
  EXPECT_EQ(shell.interpret(":Start  "), 0);
  EXPECT_EQ(shell.interpret(":"), 0);
  EXPECT_EQ(shell.interpret(": x Y"), 0);
  EXPECT_EQ(shell.labels, (std::vector<std::string>{"start", "x y"}));
}

TEST_F(Interpret, MainloopRunsEveryCommandAndStopsAtAStop) {
  TestShell shell({"t_rec 1 ; t_rec 2", "# no", "t_rec 3 & t_rec 4", "t_stop", "t_rec never"});
  properties.put("start", new ZuString("t_rec"));
  EXPECT_EQ(shell.mainloop(), 0);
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
  DosShell::executableSuffix.put("pl", new ZuString("perl -w"));

  const std::string found = "perl -w \"" + dir + "\\Tool.PL\" a b";
  const struct {
    const char *piece;
    std::string out;
  } cases[] = {
      {"Tool.PL a b", found},
      {"nosuch.pl x", "perl -w nosuch.pl x"},
      {"\"no such.pl\" x", "perl -w \"no such.pl\" x"},
      {"prog a.pl", "prog a.pl"},          // only the command word counts
      {"dir.pl/x y", "dir.pl\\x y"},       // a separator after the dot: no extension
      {"Tool.PLX", "Tool.PLX "},
  };
  for (const auto &c : cases) EXPECT_EQ(rebuilt(c.piece), c.out) << c.piece;

  DosShell::executableSuffix.remove("pl");
  setenv("PATH", savedPath.c_str(), 1);
  std::remove(file.c_str());
  rmdir(dir.c_str());
  rmdir(tmpl);
}

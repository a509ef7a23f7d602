#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "tests/platform/host_fixture.h"

namespace {

// Every character that means something to sh sends the line to sh.
TEST(PlainWords, AnyCharacterOfShSendsTheLineToSh) {
  const char *notPlain[] = {
      "echo \"a\"", "echo 'a'", "echo $HOME", "echo `id`", "ls *", "ls ?", "ls [ab]", "echo a>f",
      "cat <f",     "a|b",      "a;b",        "a&",        "(a)",  "a)",   "a\\b",    "ls ~",
      "echo #x",    "a\nb",     "a\rb",       "! a",       "{ a",  "a}",   "a^b",     "\x01",
  };
  std::vector<std::string> words;
  for (const char *line : notPlain) EXPECT_FALSE(host::plainWords(line, words)) << line;
  EXPECT_FALSE(host::plainWords("  \t ", words));
}

TEST(PlainWords, SplitsAtBlanksAndTabsOnly) {
  std::vector<std::string> words;
  ASSERT_TRUE(host::plainWords("  dd\tif=a,b  x-y:1@2%3+4 \x82\xa0 ", words));
  EXPECT_EQ(words, (std::vector<std::string>{"dd", "if=a,b", "x-y:1@2%3+4", "\x82\xa0"}));
}

class DirectCommand : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::init();
  }
};

TEST_F(DirectCommand, OnlyAProgramThatShWouldFindAndRun) {
  mkdirs("bin");
  mkdirs("bin/dir");
  mkdirs("late");
  touch("bin/prog", "", 0755);
  touch("bin/plain", "", 0644);   // not executable: a later one on PATH is
  touch("late/plain", "", 0755);
  touch("here", "", 0755);
  ASSERT_EQ(::chdir(at("").c_str()), 0);
  // An empty element of PATH is the current directory, as for sh.
  setenv("PATH", (dosAt("bin") + ";" + dosAt("late") + ";").c_str(), 1);
  struct Row {
    const char *line;
    std::string program;   // empty: sh runs the line
  } rows[] = {
      {"prog a b", at("bin/prog")},
      {"plain", at("late/plain")},
      {"here", "./here"},
      {"./here x=1", "./here"},
      {"dir", ""},
      {"./bin/dir", ""},
      {"bin/plain", ""},
      {"missing", ""},
      {"X=1 prog", ""},
      {"cd bin", ""},
      {"echo a", ""},
      {". x", ""},
      {"if prog", ""},
      {"exec prog", ""},
  };
  for (const Row &r : rows) {
    std::vector<std::string> words;
    std::string program;
    const bool direct = host::directCommand(r.line, words, program, true);
    EXPECT_EQ(direct, !r.program.empty()) << r.line;
    if (direct) {
      EXPECT_EQ(program, r.program) << r.line;
    }
  }
  setenv("PATH", (dosAt("bin") + ";%builtin").c_str(), 1);
  std::vector<std::string> words;
  std::string program;
  EXPECT_FALSE(host::directCommand("prog", words, program, true));   // sh's own reading of PATH
}

// A pipeline starts without sh only when every stage would on its own, with
// the bar outside quotes as the only operator.
TEST_F(DirectCommand, APipelineOfProgramsThatShWouldFindAndRun) {
  mkdirs("bin");
  touch("bin/prog", "", 0755);
  ASSERT_EQ(::chdir(at("").c_str()), 0);
  setenv("PATH", dosAt("bin").c_str(), 1);
  struct Row {
    const char *line;
    size_t stages;   // 0: sh runs the line
  } rows[] = {
      {"prog", 1},         {"prog a|prog b | prog", 3}, {"prog | missing | prog", 0}, {"prog |& prog", 0},
      {"prog || prog", 0}, {"prog |", 0},               {"| prog", 0},                {"prog | | prog", 0},
      {"prog | X=1 prog", 0}, {"prog '|' prog", 0},
      // Built-ins that act only on their words and streams get a sh of
      // their own; one that reads or sets sh's state, or a reserved word,
      // leaves the line to sh, and so does a line without a program.
      {"prog | echo a", 2}, {"printf x | prog | prog", 3}, {"prog | test -n x | prog", 3},
      {"printf x", 0},      {"echo a | echo b", 0},        {"prog | set", 0},
      {"prog | cd x", 0},   {"prog | read x", 0},          {"prog | if x", 0},
      {"prog | exec prog", 0}, {"prog | printf $x", 0},
  };
  for (const Row &r : rows) {
    std::vector<host::DirectStage> stages;
    const bool direct = host::directPipeline(r.line, stages);
    EXPECT_EQ(direct ? stages.size() : 0, r.stages) << r.line;
  }
  std::vector<host::DirectStage> stages;
  ASSERT_TRUE(host::directPipeline("prog a| prog b c", stages));
  EXPECT_EQ(stages[0].words, (std::vector<std::string>{"prog", "a"}));
  EXPECT_EQ(stages[1].words, (std::vector<std::string>{"prog", "b", "c"}));
  EXPECT_EQ(stages[1].program, at("bin/prog"));
  ASSERT_TRUE(host::directPipeline("printf  %s:  a | prog", stages));
  EXPECT_EQ(stages[0].words, (std::vector<std::string>{"printf", "%s:", "a"}));
  EXPECT_EQ(stages[0].program, "");
}

}  // namespace

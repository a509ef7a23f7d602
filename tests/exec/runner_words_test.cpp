// What a program gets for a line that holds data, through sh (the host
// command line) and through the own runner (its words), in both encodings:
// the same words either way, a value's bytes as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/mysystem.h"
#include "platform/cmdline.h"
#include "platform/host.h"
#include "tests/foundation/spans.h"
#include "tests/foundation/textmode.h"

namespace {

constexpr ZuCodeset S = ZuCodeset::sjis, U = ZuCodeset::utf8;

std::vector<std::string> runnerWords(const CommandText &line) {
  CommandText runner;
  runnerLine(line, runner);
  std::vector<CommandText> stages;
  splitStages(runner, stages);
  std::vector<std::string> out;
  if (stages.size() != 1) return out;
  std::vector<CommandText> words;
  stages[0].splitWords(words);
  for (size_t i = 0; i < words.size(); ++i) out.push_back(host::runtimeWord(words[i], i == 0));
  return out;
}

}  // namespace

TEST(RunnerWords, DataReachesTheProgramAsText) {
  struct Case {
    ZuCodeset mode;
    const char *line, *sh;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {S, "cmd «a\"b» «c\\d»", "cmd a\\\"b c/d", {"cmd", "a\"b", "c/d"}},
      // A lead byte at the end of a value is a character of its own.
      {S, "cmd x«\x81»\"y z\"", "cmd x\x81\"y z\"", {"cmd", "x\x81y z"}},
      {S, "cmd «\x81\"; touch X» «\x81'»\"z\"", "cmd \x81\\\"\\; touch X \x81\\'\"z\"",
       {"cmd", "\x81\";", "touch", "X", "\x81'z"}},
      {U, "cmd «\xe3\x81»\x82 «'$(x)'»", "cmd \xe3\x81\x82 \\'\\$\\(x\\)\\'", {"cmd", "\xe3\x81\x82", "'$(x)'"}},
      {S, "cmd «a b»'c d'", "cmd a b'c d'", {"cmd", "a", "bc d"}},
      // 0x01 and 0x02 are text, typed or not.
      {S, "«echo» \x01 «\x02»'\x01'", "\\echo \x01 \\\x02'\x01'", {"echo", "\x01", "\x02\x01"}},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    const CommandText line = spans::parse(c.line);
    std::string sh;
    host::hostCommandLine(line, sh);
    EXPECT_EQ(sh, c.sh) << c.line;
    EXPECT_EQ(runnerWords(line), c.words) << c.line;
  }
}

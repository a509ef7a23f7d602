// Incremental history search and the last word of earlier lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_line.h"

namespace {

constexpr int CTRL_R = 0x12, CTRL_S = 0x13, CTRL_G = 0x07, ESC = 0x1B, BS = 0x08, END = 0x14F,
              ALT_PERIOD = 0x134;

void fill(ScriptedLine &ed) {
  ed.history << "make all" << "echo one" << "make test" << "ls";
}

TEST(Search, FindsStepsFailsAndTakesTheLine) {
  struct Row {
    std::vector<int> keys;
    const char *screen;   // as the last key is read
    const char *line;     // accepted
  };
  const Row table[] = {
      {{'x', CTRL_R, 'm', 'a'}, "(search)'ma': make test", "make test"},
      {{CTRL_R, 'm', 'a', CTRL_R}, "(search)'ma': make all", "make all"},
      {{CTRL_R, 'm', 'a', CTRL_R, CTRL_R}, "(failed search)'ma': make all", "make all"},
      {{CTRL_R, 'm', 'a', CTRL_R, CTRL_R, CTRL_S}, "(search)'ma': make test", "make test"},
      {{CTRL_R, 'a', 'l', 'x'}, "(failed search)'alx': make all", "make all"},
      {{CTRL_R, 'a', 'l', 'x', BS}, "(search)'al': make all", "make all"},
      {{CTRL_R, 'e', BS, 'o'}, "(search)'o': echo one", "echo one"},
      {{CTRL_R, 'q'}, "(failed search)'q':", "x"},   // nothing found: the line as it was
  };
  for (const Row &r : table) {
    ScriptedLine ed;
    fill(ed);
    std::vector<int> keys = r.keys;
    if (keys[0] != 'x') keys.insert(keys.begin(), 'x');
    keys.push_back('\r');
    ZuString line;
    ed.run(keys, line);
    EXPECT_EQ(ed.shown.back(), r.screen);
    EXPECT_STREQ(line.chars(), r.line);
  }
}

TEST(Search, EscapeAndCtrlGGoBackAndOtherKeysEditTheLineFound) {
  for (int key : {ESC, CTRL_G}) {
    ScriptedLine ed;
    fill(ed);
    ZuString line;
    ed.run({'a', 'b', 0x14B, CTRL_R, 'l', key, 'c', '\r'}, line);
    EXPECT_STREQ(line.chars(), "acb");   // the cursor where it was
  }
  ScriptedLine ed;
  fill(ed);
  ZuString line;
  ed.run({CTRL_R, 'e', 'c', END, '!', '\r'}, line);
  EXPECT_STREQ(line.chars(), "echo one!");
  EXPECT_EQ(ed.history.size(), 5);
  line.erase();
  ed.run({CTRL_R, 'o', 'n', 'e', -1}, line);   // the end of input ends the search
  EXPECT_EQ(line.length(), 0);
}

// Runs of entries whose lines lack a byte or a pair of bytes of the text
// are passed over: the matches at both ends of the runs are still found, in
// order ("ri": bytes every line has, together only in a few).
TEST(Search, ALongHistoryIsSearchedOverItsRuns) {
  struct Row {
    std::vector<int> keys;
    const char *line;
  };
  const Row table[] = {
      {{CTRL_R, 'q', 'z', CTRL_R, CTRL_R}, "qz edge"},
      {{CTRL_R, 'q', 'z', CTRL_R, CTRL_R, CTRL_S}, "qz next"},
      {{CTRL_R, 'q', 'z', CTRL_R, CTRL_R, CTRL_R, CTRL_R}, "qz first"},
      {{CTRL_R, 'd', 'i', 'r', ' ', '3', CTRL_R}, "dir 398"},
      {{CTRL_R, 'r', 'i'}, "rid three"},
      {{CTRL_R, 'r', 'i', CTRL_R}, "rid two"},
      {{CTRL_R, 'r', 'i', CTRL_R, CTRL_R}, "rid one"},
      {{CTRL_R, 'r', 'i', CTRL_R, CTRL_R, CTRL_S}, "rid two"},
  };
  for (const Row &r : table) {
    ScriptedLine ed;
    for (int i = 0; i < 700; ++i) {
      const std::string line = i == 0 ? "qz first" : i == 255 ? "qz edge" : i == 256 ? "qz next"
                             : i == 699 ? "qz last" : i == 100 ? "rid one" : i == 511 ? "rid two"
                             : i == 512 ? "rid three" : "dir " + std::to_string(i);
      ed.history << line.c_str();
    }
    std::vector<int> keys = r.keys;
    keys.push_back('\r');
    ZuString line;
    ed.run(keys, line);
    EXPECT_STREQ(line.chars(), r.line);
  }
}

TEST(Search, AMatchStartsOnAWholeCharacter) {
  ScriptedLine ed;
  ed.history << "print \x95\x5C" << "cd \\tmp";   // 0x5C is the trail byte of a pair
  ZuString line;
  ed.run({CTRL_R, '\\', CTRL_R, '\r'}, line);
  EXPECT_STREQ(line.chars(), "cd \\tmp");
  EXPECT_EQ(ed.shown.back(), "(failed search)'\\': cd \\tmp");
}

TEST(LastWord, TheLastWordOfEarlierLinesInTurn) {
  struct Row {
    std::vector<int> keys;
    const char *line;
  };
  const Row table[] = {
      {{'x', ' ', ALT_PERIOD}, "x dir"},
      {{'x', ' ', ALT_PERIOD, ALT_PERIOD}, "x \"b c.txt\""},   // the blank line has none
      {{ALT_PERIOD, ALT_PERIOD, ALT_PERIOD}, "\"b c.txt\""},   // no older line: it stays
      {{ALT_PERIOD, ' ', ALT_PERIOD}, "dir dir"},              // not at once: the line before again
  };
  for (const Row &r : table) {
    ScriptedLine ed;
    ed.history << "cp a.txt \"b c.txt\"" << "   " << "ls dir";
    std::vector<int> keys = r.keys;
    keys.push_back('\r');
    ZuString line;
    ed.run(keys, line);
    EXPECT_STREQ(line.chars(), r.line);
  }
}

}  // namespace

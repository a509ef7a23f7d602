// The editor in a UTF-8 terminal (LANG=C.UTF-8): characters of several
// bytes and of one or two columns, on the screen and in the line that runs.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

// Columns of a text of the characters these tests type.
int columnsOf(const std::string &s) {
  int cols = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n == 3 && c >= 0xE3) cols += 2;              // kana and kanji
    else if (n == 4) cols += 2;                      // the emoji
    else if (!(n == 2 && c == 0xCC)) cols += 1;      // a combining mark takes none
    i += n;
  }
  return cols;
}

class Utf8Pty : public testing::Test {
 protected:
  testing::AssertionResult start(int cols = 80) {
    Options opt;
    opt.cols = cols;
    opt.env = {"LANG=C.UTF-8"};
    if (auto r = s.start({tovdos(), "-Dprompt=$$ "}, opt); !r) return r;
    if (auto r = s.waitForText("$ "); !r) return r;
    return s.waitForRawMode();
  }
  std::string current() const { return s.screen().line(s.screen().cursorRow()); }
  // The prompt line shows text (blanks at its end are not seen) with the
  // cursor fromEnd columns before the end of it.
  testing::AssertionResult shows(const std::string &text, int fromEnd = 0) {
    std::string seen = text;
    while (!seen.empty() && seen.back() == ' ') seen.pop_back();
    return s.waitUntil(
        [&] { return current() == seen && s.screen().cursorCol() == columnsOf(text) - fromEnd; },
        text + " (cursor " + std::to_string(fromEnd) + " columns before the end)");
  }
  // Enter runs the line: its output, then a new prompt.
  testing::AssertionResult runs(const std::string &output) {
    const size_t mark = s.output().size();
    if (auto r = s.send(key::Enter); !r) return r;
    if (auto r = s.waitForOutput("\r\n" + output + "\r\n$ ", mark); !r) return r;
    return s.waitForRawMode();
  }

  PtySession s;
};

const std::string kTyped = "echo aÉ あ語 e\xCC\x81 \xF0\x9F\x98\x80";

TEST_F(Utf8Pty, EnterAfterACharacterOfSeveralBytesRunsTheLine) {
  ASSERT_TRUE(start());
  for (const char *word : {"É", "あ", "Straße", "語"}) {
    ASSERT_TRUE(s.send(std::string("print ") + word));
    ASSERT_TRUE(shows(std::string("$ print ") + word));
    ASSERT_TRUE(runs(word));
  }
}

TEST_F(Utf8Pty, TypeMoveAndDeleteWholeCharacters) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send(kTyped));
  ASSERT_TRUE(shows("$ " + kTyped));
  ASSERT_TRUE(s.send(std::string(key::Left) + key::Left + key::Left));   // before é
  ASSERT_TRUE(shows("$ " + kTyped, 2 + 1 + 1));
  ASSERT_TRUE(s.send(std::string(key::Backspace) + key::Backspace));       // the blank and 語
  ASSERT_TRUE(shows("$ echo aÉ あe\xCC\x81 \xF0\x9F\x98\x80", 4));
  ASSERT_TRUE(s.send(key::Delete));                                        // é with its mark
  ASSERT_TRUE(shows("$ echo aÉ あ \xF0\x9F\x98\x80", 3));
  ASSERT_TRUE(s.send(std::string(key::Home) + key::Right + key::Right + key::Right + key::Right +
                     key::Right + key::Right + key::Right + "x"));         // after É
  ASSERT_TRUE(shows("$ echo aÉx あ \xF0\x9F\x98\x80", 6));
  ASSERT_TRUE(runs("aÉx あ \xF0\x9F\x98\x80"));
}

TEST_F(Utf8Pty, KillYankSwapAndHistory) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send("echo 日本語 ñandú"));
  ASSERT_TRUE(s.send(std::string(key::CtrlLeft) + key::ctrl('k')));        // kill "ñandú"
  ASSERT_TRUE(shows("$ echo 日本語 "));
  ASSERT_TRUE(s.send(std::string(key::CtrlLeft) + key::ctrl('y')));        // yank before 日本語
  ASSERT_TRUE(shows("$ echo ñandú日本語 ", 7));
  ASSERT_TRUE(s.send(key::ctrl('t')));                                     // ú and 日 change places
  ASSERT_TRUE(shows("$ echo ñand日ú本語 ", 5));
  ASSERT_TRUE(runs("ñand日ú本語"));
  ASSERT_TRUE(s.send("echo x"));
  ASSERT_TRUE(s.send(key::Up));
  ASSERT_TRUE(shows("$ echo ñand日ú本語 "));
  ASSERT_TRUE(s.send(std::string(key::Backspace) + key::Backspace));
  ASSERT_TRUE(shows("$ echo ñand日ú本"));
  ASSERT_TRUE(runs("ñand日ú本"));
}

TEST_F(Utf8Pty, TabCompletesAUtf8FileName) {
  ASSERT_TRUE(start());
  std::filesystem::create_directories(s.dir() + "/語");
  std::ofstream(s.dir() + "/語/fé.txt") << "";
  ASSERT_TRUE(s.send("ls 語/f\t"));
  ASSERT_TRUE(shows("$ ls 語/fé.txt "));
  ASSERT_TRUE(s.send(key::ctrl('a')));
  ASSERT_TRUE(s.send(std::string(key::Delete) + key::Delete + "print"));
  ASSERT_TRUE(shows("$ print 語/fé.txt ", columnsOf(" 語/fé.txt ")));
  ASSERT_TRUE(runs("語/fé.txt"));
}

// The listing lays out for the terminal's width by the columns names take.
TEST_F(Utf8Pty, TheListingFitsTheTerminalByColumns) {
  ASSERT_TRUE(start(20));
  for (const char *name : {"fé1", "f語2", "f語語3"}) std::ofstream(s.dir() + "/" + name) << "";
  const int row = s.screen().cursorRow();
  ASSERT_TRUE(s.send("ls f\t\t"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().cursorRow() == row + 3 && current() == "$ ls f"; },
                          "the listing and the prompt again"));
  EXPECT_EQ(s.screen().line(row + 1), "fé1    f語語3");   // columns of 7 (6 + 1): two fit in 20
  EXPECT_EQ(s.screen().line(row + 2), "f語2");
}

// A line wider than the window scrolls by columns; a wide character cut by
// the window's edge shows as '$' at the right.
TEST_F(Utf8Pty, ALineLongerThanTheWindow) {
  ASSERT_TRUE(start(20));
  const std::string text = "echo xあいうえおかきくけこさしすせそ";   // 6 + 30 columns
  ASSERT_TRUE(s.send(text));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().cursorCol() <= 19 && current().ends_with("すせそ"); },
                          "the end of the line in view"));
  EXPECT_LE(columnsOf(current()), 20);
  ASSERT_TRUE(s.send(key::Home));
  // 17 columns of window after the prompt: か would take the 17th and 18th.
  ASSERT_TRUE(s.waitUntil([&] { return current() == "$ echo xあいうえお$"; }, "the start, 'か' cut"));
  EXPECT_EQ(s.screen().cursorCol(), 2);
  ASSERT_TRUE(s.send(key::End));
  ASSERT_TRUE(runs("xあいうえおかきくけこさしすせそ"));
}

// The window follows the terminal: a resize while editing redraws the line
// at the new width.
TEST_F(Utf8Pty, AResizeRedrawsAtTheNewWidth) {
  ASSERT_TRUE(start(60));
  const std::string text = "echo 日本語のテキストをここに書いています";   // 5 + 40 columns
  ASSERT_TRUE(s.send(text));
  ASSERT_TRUE(shows("$ " + text));
  ASSERT_TRUE(s.resize(24, 30));
  ASSERT_TRUE(s.waitUntil(
      [&] { return current().ends_with("書いています") && s.screen().cursorCol() <= 29 && columnsOf(current()) <= 30; },
      "the line redrawn in 30 columns"));
  ASSERT_TRUE(s.resize(24, 80));
  ASSERT_TRUE(s.waitUntil([&] { return current() == "$ " + text; }, "the whole line again"));
  ASSERT_TRUE(runs("日本語のテキストをここに書いています"));
}

}  // namespace

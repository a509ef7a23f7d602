// The option wrap: a line longer than the screen goes on over the rows
// below, in a UTF-8 terminal, with wide and combining characters.
#include <string>

#include <gtest/gtest.h>

#include "tests/editor/pty/pty_shell.h"
#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

// 20 columns: "$ " and 18 columns of the line on the first row, ending in a
// wide character that fits; a combining mark on the second; a wide
// character that no longer fits the second row starts the third.
const std::string typed = "print 0123456789\xe3\x81\x82"        // あ
                          "\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a"  // いうえお
                          "e\xcc\x81" "abcdefghij"             // é (e and a combining acute)
                          "\xe3\x81\x8b" "end";                // か

class WrapPty : public ::testing::Test {
 protected:
  void SetUp() override {
    Options opt;
    opt.cols = 20;
    opt.rows = 12;
    opt.env = {"LANG=C.UTF-8"};
    ASSERT_TRUE(startShell(s, {"-Dprompt=$$ ", "-Dwrap"}, opt));
    ASSERT_TRUE(s.send(typed));
    ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(s.screen().cursorRow()) == "\xe3\x81\x8b" "end"; },
                            "the third row"));
    top = s.screen().cursorRow() - 2;
  }
  testing::AssertionResult cursorAt(int row, int col) {
    return s.waitUntil([&] { return s.screen().cursorRow() == top + row && s.screen().cursorCol() == col; },
                       "the cursor at row " + std::to_string(row) + " column " + std::to_string(col));
  }
  PtySession s;
  int top = 0;
};

TEST_F(WrapPty, ALineOfThreeRowsMovesOverRowEndsAndStaysWholeAfterEnter) {
  EXPECT_EQ(s.screen().line(top), "$ print 0123456789\xe3\x81\x82");
  EXPECT_EQ(s.screen().line(top + 1), "\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a" "e\xcc\x81" "abcdefghij");
  ASSERT_TRUE(cursorAt(2, 5));
  const struct { std::string keys; int row, col; } moves[] = {
      {std::string(key::Left) + key::Left + key::Left, 2, 2},
      {key::Left, 2, 0},            // on the wide character
      {key::Left, 1, 18},           // over the row end, past the blank
      {key::Right, 2, 0},
      {key::ctrl('a'), 0, 2},
      {key::alt("f"), 0, 8},        // after "print "
      {key::ctrl('e'), 2, 5},
  };
  for (const auto &m : moves) {
    ASSERT_TRUE(s.send(m.keys));
    ASSERT_TRUE(cursorAt(m.row, m.col));
  }
  // An insertion on the first row moves the rest on over the rows.
  ASSERT_TRUE(s.send(key::ctrl('a') + key::alt("f") + "X"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(top) == "$ print X0123456789"; }, "the first row"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(top + 2) == "j\xe3\x81\x8b" "end"; }, "the third row"));
  EXPECT_EQ(s.screen().line(top + 1), "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a" "e\xcc\x81" "abcdefghi");
  ASSERT_TRUE(s.send(key::Backspace));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(top) == "$ print 0123456789\xe3\x81\x82"; }, "back"));
  ASSERT_TRUE(cursorAt(0, 8));
  // Enter: the line stays whole above its output.
  const size_t mark = s.output().size();
  ASSERT_TRUE(s.send(key::Enter));
  ASSERT_TRUE(s.waitForOutput("end\r\n$ ", mark));
  EXPECT_EQ(s.screen().line(top), "$ print 0123456789\xe3\x81\x82");
  EXPECT_EQ(s.screen().line(top + 2), "\xe3\x81\x8b" "end");
  EXPECT_EQ(s.screen().line(top + 3), "0123456789\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a");
}

TEST_F(WrapPty, AResizeLaysTheRowsOutAgain) {
  ASSERT_TRUE(s.send(std::string(key::Left) + key::Left + key::Left));
  ASSERT_TRUE(cursorAt(2, 2));
  ASSERT_TRUE(s.resize(12, 30));
  // 30 columns: "$ " and 28 on the first row, the rest on the second.
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(s.screen().cursorRow()) == "bcdefghij\xe3\x81\x8b" "end"; },
                          "the second row at 30 columns"));
  const int row = s.screen().cursorRow();
  EXPECT_EQ(s.screen().line(row - 1), "$ print 0123456789\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a" "e\xcc\x81" "a");
  EXPECT_EQ(s.screen().cursorCol(), 11);
  ASSERT_TRUE(s.send("Z"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().line(row) == "bcdefghij\xe3\x81\x8bZend"; }, "typed at the cursor"));
}

// A line that fills its last row exactly: after Enter its output starts on
// the row right below, wherever the cursor was.
TEST(WrapPtyFull, ALineThatFillsItsLastRowLeavesNoEmptyRow) {
  const std::string wide = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a";  // あいうえお
  const struct { std::string text, keys; int rows; std::string out; } cases[] = {
      {"print 012345678901", "", 1, "012345678901"},
      {"print 01234567890123456789012345678901", "", 2, "01234567890123456789"},
      {"print 01234567890123456789012345678901", std::string(key::Left) + key::Left, 2, "01234567890123456789"},
      {"print 01234567 " + wide + "abcdefghijkl", "", 2, "01234567 " + wide + "a"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    PtySession s;
    Options opt;
    opt.cols = 20;
    opt.rows = 12;
    opt.env = {"LANG=C.UTF-8"};
    ASSERT_TRUE(startShell(s, {"-Dprompt=$$ ", "-Dwrap"}, opt));
    const int top = s.screen().cursorRow();
    ASSERT_TRUE(s.send(c.text + c.keys));
    s.settle();
    const size_t mark = s.output().size();
    ASSERT_TRUE(s.send(key::Enter));
    ASSERT_TRUE(s.waitForOutput("\n$ ", mark));
    EXPECT_EQ(s.screen().line(top + c.rows), c.out);
  }
}

}  // namespace

#include "tests/pty/ptyscreen.h"

#include <gtest/gtest.h>

namespace {

TEST(PtyScreen, TextCursorAndControls) {
  ptyh::Screen s(5, 10);
  s.feed("ab\r\ncd\tx\bY");
  EXPECT_EQ(s.line(0), "ab");
  EXPECT_EQ(s.line(1), "cd      Y");
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.cursorCol(), 9);
  s.feed("\rZ");                           // CR goes back, then overwrites
  EXPECT_EQ(s.line(1), "Zd      Y");
  s.feed("\n");                            // LF alone keeps the column
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorCol(), 1);
  EXPECT_EQ(s.text(), "ab\nZd      Y");
}

TEST(PtyScreen, WrapsAndScrolls) {
  ptyh::Screen s(3, 4);
  s.feed("abcd");                          // the cursor waits at the last column
  EXPECT_EQ(s.cursorRow(), 0);
  EXPECT_EQ(s.cursorCol(), 3);
  s.feed("ef\r\n1\r\n2\r\n3");
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"1", "2", "3"}));
  s.feed("\b\b\b");                        // stops at the left edge
  EXPECT_EQ(s.cursorCol(), 0);
}

TEST(PtyScreen, ClearHomeAndErase) {
  ptyh::Screen s(4, 10);
  s.feed("line one\r\nline two");
  s.feed("\x1b[2J");                       // clears, the cursor stays (as an xterm does)
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(s.cursorRow(), 1);
  s.feed("\x1b[H>hello world");
  EXPECT_EQ(s.line(0), ">hello wor");
  EXPECT_EQ(s.line(1), "ld");
  s.feed("\x1b[1;4H\x1b[K");
  EXPECT_EQ(s.line(0), ">he");
  s.feed("\x1b[2;2H\x1b[1K");
  EXPECT_EQ(s.row(1), "          ");
  s.feed("\x1b[3;5Hx\x1b[2Dy\x1b[Az");
  EXPECT_EQ(s.line(1), "    z");
  EXPECT_EQ(s.line(2), "   yx");
}

TEST(PtyScreen, ColoursAreAttributesNotText) {
  ptyh::Screen s(2, 20);
  s.feed("\x1b[1;32mdir\x1b[0m f\x1b[34mx\x1b[mz");
  EXPECT_EQ(s.line(0), "dir fxz");
  EXPECT_EQ(s.attr(0, 0), "1;32");
  EXPECT_EQ(s.attr(0, 3), "");
  EXPECT_EQ(s.attr(0, 5), "34");
  EXPECT_EQ(s.attr(0, 6), "");
}

TEST(PtyScreen, OtherSequencesAreSwallowedEvenWhenSplit) {
  ptyh::Screen s(2, 20);
  const std::string input = "a\x1b[?25lb\x1b[?2004hc\x1b]0;title\x07" "d\x1b(Be\x1b" "7f\x1b[6nG";
  for (const char c : input) s.feed(std::string(1, c));  // one byte at a time
  EXPECT_EQ(s.line(0), "abcdefG");
}

TEST(PtyScreen, HighBytesAreOneCellEach) {
  ptyh::Screen s(2, 6);
  s.feed("\x82\xa0\x93\xfa\x9b" "A");      // Shift-JIS, and 0x9B is no CSI here
  EXPECT_EQ(s.line(0), "\x82\xa0\x93\xfa\x9b" "A");
  EXPECT_EQ(s.cursorCol(), 5);
  s.feed("\b\b\x1b[K");
  EXPECT_EQ(s.line(0), "\x82\xa0\x93");
  EXPECT_EQ(ptyh::visible(s.line(0)), "\\x82\\xa0\\x93");
}

TEST(PtyScreen, Utf8CharactersTakeTheirWidth) {
  ptyh::Screen s(3, 6, true);
  s.feed("a\xE8\xAA");                     // a sequence may come split
  s.feed("\x9E" "e\xCC\x81!");             // 語 in two cells, é on one
  EXPECT_EQ(s.line(0), "a語e\xCC\x81!");
  EXPECT_EQ(s.cursorCol(), 5);
  s.feed("\b\b\bx");                       // over the right half of 語: both halves go
  EXPECT_EQ(s.line(0), "a xe\xCC\x81!");
  s.feed("\r\n\xFF" "b\xE3\x81" "c");      // bytes of no character: U+FFFD each
  EXPECT_EQ(s.line(1), "\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
  s.feed("\rabcde\xF0\x9F\x98\x80");       // no room in the last column: wraps whole
  EXPECT_EQ(s.line(2), "\xF0\x9F\x98\x80");
  EXPECT_EQ(s.line(1), "abcde");
}

TEST(PtyScreen, ResizeCutsAndAdds) {
  ptyh::Screen s(2, 8);
  s.feed("abcdefg");
  s.resize(3, 4);
  EXPECT_EQ(s.line(0), "abcd");
  EXPECT_EQ(s.cursorCol(), 3);
  s.resize(3, 10);
  s.feed("\rabcdefghij");
  EXPECT_EQ(s.line(0), "abcdefghij");
}

}  // namespace

/*
 * Checks the edit buffer, which holds a line as two arrays in step: the cells shown on the screen
 * and a kind for each cell. Kind 0 is a cell that stands alone, 1 and 2 are the halves of a
 * two-cell character, either a control character shown as ^X or a double-byte one. The tests edit
 * through Buf and then compare cells, kinds and the decoded bytes, because equal cells can stand
 * for different text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "editor/getline.h"

namespace {

// Pairs init with term, so the buffer is also released when a failed ASSERT leaves the test early.
struct Buf {
  TwinBuffer b;
  Buf() { b.init(); }
  ~Buf() { b.term(); }
  std::string cells() const { return std::string(b.chars, b.len); }
  std::string kinds() const {
    std::string k;
    for (int i = 0; i < b.len; ++i) k += static_cast<char>('0' + b.attrs[i]);
    return k;
  }
  std::string decoded() const {
    ZuString s;
    b.decode(s);
    return std::string(s.chars(), s.length());
  }
};

TEST(TwinBuffer, InitGivesAnEmptyTerminatedBuffer) {
  Buf t;
  EXPECT_EQ(t.b.max, 160);
  EXPECT_EQ(t.b.len, 0);
  EXPECT_EQ(t.b.chars[0], 0);
}

TEST(TwinBuffer, Insert1KindsAndCells) {
  struct Case { int key; int cells; const char *text; const char *kinds; };
  const Case cases[] = {
      {'a', 1, "a", "0"},
      {'^', 1, "^", "0"},
      {0x01, 2, "^A", "12"},
      {0x00, 2, "^@", "12"},
      {0x1F, 2, "^_", "12"},
      {0xB1, 1, "\xB1", "0"},          // single-byte kana
      {0x82A0, 2, "\x82\xA0", "12"},   // a double-byte character
      {0x148, 0, "", ""},              // cursor up: an extended key
      {0x100, 0, "", ""},
      {-1, 0, "", ""},
  };
  for (const Case &c : cases) {
    Buf t;
    EXPECT_EQ(t.b.insert1(c.key, 0), c.cells) << c.key;
    EXPECT_EQ(t.cells(), c.text) << c.key;
    EXPECT_EQ(t.kinds(), c.kinds) << c.key;
    EXPECT_EQ(t.b.chars[t.b.len], 0);
  }
}

TEST(TwinBuffer, ControlPairDecodesToOneByteButTypedCaretStaysTwo) {
  Buf t;
  t.b.insert1(0x01, 0);
  t.b.insert1('^', 2);
  // Positions count cells, not characters: the control pair fills 0 and 1, so the typed caret goes
  // to 2 and the A to 3.
  t.b.insert1('A', 3);
  EXPECT_EQ(t.cells(), "^A^A");
  EXPECT_EQ(t.kinds(), "1200");
  EXPECT_EQ(t.decoded(), "\x01^A");
}

TEST(TwinBuffer, InsertTextWithControlAndDoubleByteCharacters) {
  Buf t;
  // Eight cells from six bytes: a, ^M, b and ^J take 1+2+1+2, the double-byte character 2.
  EXPECT_EQ(t.b.insert("a\rb\n\x82\xA0", 0), 8);
  EXPECT_EQ(t.cells(), "a^Mb^J\x82\xA0");
  EXPECT_EQ(t.kinds(), "01201212");
  EXPECT_EQ(t.decoded(), "a\rb\n\x82\xA0");
  EXPECT_EQ(t.b.insert("", 0), 0);
  EXPECT_EQ(t.b.insert(nullptr, 0), 0);
  EXPECT_EQ(t.b.insert("xy", 1), 2);
  EXPECT_EQ(t.decoded(), "axy\rb\n\x82\xA0");
}

TEST(TwinBuffer, LoneLeadByteNeverPairsWithWhatFollows) {
  // A lead byte at the end of the text, or before a control byte, stands
  // alone: the cell count stays that of strlen_ctrl and erasing it cannot
  // take the neighbour with it.
  Buf t;
  t.b.insert("zz", 0);
  EXPECT_EQ(t.b.insert("\x82", 1), 1);
  EXPECT_EQ(t.kinds(), "000");
  EXPECT_EQ(t.b.erase1(1), 1);
  EXPECT_EQ(t.cells(), "zz");
  EXPECT_EQ(t.b.insert("\x82\x01", 0), 3);
  EXPECT_EQ(t.kinds(), "01200");
  EXPECT_EQ(t.decoded(), "\x82\x01zz");
}

TEST(TwinBuffer, Erase1RemovesWholeCharacters) {
  Buf t;
  t.b.insert("a\x01\x82\xA0z", 0);   // a ^A <dbcs> z
  // Cell 1 starts the ^A pair. Once it is gone the double-byte character has moved to cell 1, so
  // the same call removes that next.
  EXPECT_EQ(t.b.erase1(1), 2);
  EXPECT_EQ(t.cells(), "a\x82\xA0z");
  EXPECT_EQ(t.b.erase1(1), 2);
  EXPECT_EQ(t.cells(), "az");
  EXPECT_EQ(t.b.erase1(2), 0);
  EXPECT_EQ(t.b.erase1(-1), 0);
  t.b.erase_line(1);
  EXPECT_EQ(t.cells(), "a");
  EXPECT_EQ(t.b.chars[1], 0);
}

TEST(TwinBuffer, MakeroomGrowsWithSlackAndKeepsContents) {
  Buf t;
  std::string s(150, 'x');
  t.b.insert(s.c_str(), 0);
  EXPECT_EQ(t.b.max, 160);
  ASSERT_EQ(t.b.makeroom(0, 20), 0);
  // 170 cells do not fit in 160, so the buffer grows to the length needed plus 40 spare.
  EXPECT_EQ(t.b.max, 150 + 20 + 40);
  EXPECT_EQ(t.b.len, 170);
  EXPECT_EQ(t.cells().substr(20), s);
  EXPECT_EQ(t.b.chars[170], 0);
  EXPECT_EQ(t.b.makeroom(171, 1), -1);   // beyond the text
  EXPECT_EQ(t.b.len, 170);
  std::string big(1000, 'y');
  EXPECT_EQ(t.b.insert(big.c_str(), 5), 1000);
  EXPECT_EQ(t.b.len, 1170);
  EXPECT_EQ(t.cells().substr(5, 1000), big);
}

TEST(TwinBuffer, ReplaceReturnsTheChangeInLength) {
  Buf t;
  t.b.insert("hello world", 0);
  EXPECT_EQ(t.b.replace(0, 5, "bye"), -2);
  EXPECT_EQ(t.decoded(), "bye world");
  // The result is new cells minus old: ^A and "planet" are 8 cells in place of the 5 of "world",
  // so 3.
  EXPECT_EQ(t.b.replace(4, 5, "\x01planet"), 3);
  EXPECT_EQ(t.cells(), "bye ^Aplanet");
  EXPECT_EQ(t.kinds(), "000012000000");
  EXPECT_EQ(t.b.replace(0, t.b.len, ""), -12);
  EXPECT_EQ(t.b.len, 0);
  EXPECT_EQ(t.b.replace(0, 0, "ab\x82"), 3);   // lone lead byte: one cell
  EXPECT_EQ(t.kinds(), "000");
  EXPECT_EQ(t.b.replace(0, 3, nullptr), -3);
}

TEST(TwinBuffer, DecodeRangeAndStrlenCtrl) {
  Buf t;
  t.b.insert("ab\tcd", 0);
  ZuString out;
  EXPECT_EQ(t.b.decode(2, 2, out), 1);
  EXPECT_STREQ(out.chars(), "\t");
  // The second argument is a count of cells, cut off at the end of the text.
  EXPECT_EQ(t.b.decode(1, 100, out), 4);
  EXPECT_STREQ(out.chars(), "b\tcd");
  EXPECT_EQ(TwinBuffer::strlen_ctrl("a\x01\x1F\x7F\x80\xFF"), 8);
  EXPECT_EQ(TwinBuffer::strlen_ctrl(nullptr), 0);
}

}  // namespace

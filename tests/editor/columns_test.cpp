// The edit line in utf8: characters of several bytes and of 0, 1 or 2
// columns. The screen model here places what the editor writes by columns,
// a wide character in two cells, a combining mark on the cell before it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/getline.h"
#include "foundation/encoding.h"
#include "platform/host.h"
#include "scripted_line.h"
#include "shell/dosshell.h"

namespace {

constexpr int HOME = 0x147, LEFT = 0x14B, RIGHT = 0x14D, END = 0x14F, UP = 0x148, DOWN = 0x150;
constexpr int CTRL_LEFT = 0x173, CTRL_RIGHT = 0x174;

int U(char32_t cp) { return cp < 0x80 ? static_cast<int>(cp) : host::unicodeKeyBase + static_cast<int>(cp); }

// Bytes a lead byte announces (1 for any other byte).
size_t seqLength(unsigned char c) { return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1; }

class ColumnLine : public KeyedLine {
 public:
  std::vector<std::string> cells = std::vector<std::string>(300, " ");
  int col = 0;
  bool fault = false;        // left of column 0, a raw control or stray byte, half a sequence
  std::string partial;

  void putchr(int c) override {
    partial += static_cast<char>(c);
    if (partial.size() < seqLength(static_cast<unsigned char>(partial[0]))) return;
    const int w = ZuEncoding::width(partial.data(), static_cast<int>(partial.size()));
    if (w < 0 || col < 0) {
      fault = true;
    } else if (w == 0) {
      if (col > 0) cells[col - 1] += partial;
    } else {
      cells[col] = partial;
      if (w == 2) cells[col + 1] = "";
      col += w;
    }
    partial.clear();
  }
  void putbs(int n) override {
    if (n <= 0) return;
    if (!partial.empty()) fault = true;
    col -= n;
    if (col < 0) fault = true;
  }

  void type(const char *utf8) {
    for (const char *p = utf8; *p;) {
      const int n = ZuEncoding::charLen(p);
      char32_t cp;
      interpret(ZuEncoding::decodeUtf8(p, n, cp) == n ? U(cp) : static_cast<unsigned char>(*p));
      p += n;
    }
  }
  std::string visible() const {
    std::string s;
    for (int c = 0; c < width; ++c) s += cells[c];
    return trimmedRight(s);
  }
  std::string text() const { return bufferText(buffer); }
};

// What the window must show, worked out from the text: a character cut by
// an edge shows '^' (its left part outside) or '$' (its right part outside)
// in its columns inside; the cursor column follows from the same widths.
struct Expected {
  std::string window;
  int cursor = 0;
};

Expected expectedOf(const ColumnLine &ed) {
  struct Piece { std::string text; int cols; int start; bool takesMark; };
  std::vector<Piece> pieces;
  const char *b = ed.buffer.chars;
  int col = 0, cursor = -1;
  for (int i = 0; i < ed.buffer.len;) {
    if (i == ed.pos) cursor = col;
    if (b[i] == '^' && ed.buffer.attrs[i] == 1) {   // a control character, as stored
      pieces.push_back({std::string(b + i, 2), 2, col, false});
      col += 2;
      i += 2;
      continue;
    }
    // A mark joins the character before it when it was put there after
    // it (the cell kinds say so); moved there later, it stays on its own.
    const int n = ZuEncoding::charLen(b + i, ed.buffer.len - i);
    const int w = ZuEncoding::width(b + i, n);
    if (w == 0 && !pieces.empty() && pieces.back().takesMark && ed.buffer.attrs[i] == 2) {
      pieces.back().text.append(b + i, n);
    } else if (w == 0) {
      pieces.push_back({" " + std::string(b + i, n), 1, col, true});   // on a blank of its own
    } else if (w > 0) {
      pieces.push_back({std::string(b + i, n), w, col, b[i] != ' '});
    } else if (b[i] == 0x7F) {
      pieces.push_back({"^?", 2, col, true});
    } else {
      static const char hex[] = "0123456789ABCDEF";
      const unsigned char u = static_cast<unsigned char>(b[i]);
      pieces.push_back({std::string{'<', hex[u >> 4], hex[u & 15], '>'}, 4, col, true});
    }
    if (pieces.back().start == col) col += pieces.back().cols;
    i += n;
  }
  if (cursor < 0) cursor = col;
  Expected e;
  const int from = ed.offset, to = ed.offset + ed.width;
  for (const Piece &p : pieces) {
    // With the window scrolled, the character at its left edge shows as cut.
    const bool cut = p.start < from || (from > 0 && p.start == from);
    if (!cut && p.start + p.cols <= to) {
      e.window += p.text;
    } else {
      for (int c = std::max(p.start, from); c < std::min(p.start + p.cols, to); ++c)
        e.window += cut ? '^' : '$';
    }
  }
  while (!e.window.empty() && e.window.back() == ' ') e.window.pop_back();
  e.cursor = cursor - ed.offset;
  return e;
}

#define EXPECT_SHOWN(ed)                                    \
  do {                                                      \
    const Expected e_ = expectedOf(ed);                     \
    EXPECT_EQ((ed).visible(), e_.window);                   \
    EXPECT_EQ((ed).col, e_.cursor);                         \
    EXPECT_FALSE((ed).fault);                               \
  } while (0)

class Columns : public testing::Test {
 protected:
  void SetUp() override { ZuEncoding::setMode(ZuCodeset::utf8); }
  void TearDown() override { ZuEncoding::setMode(ZuCodeset::sjis); }
};

const char *const kSample = "Ça あ語 e\xCC\x81 \xF0\x9F\x98\x80!";   // 1,1,2,2,1+0,2 columns

TEST_F(Columns, CharactersTakeTheirBytesAndTheirColumns) {
  ColumnLine ed;
  ed.begin(40);
  ed.type(kSample);
  EXPECT_EQ(ed.text(), kSample);
  EXPECT_EQ(ed.pos, ed.buffer.len);
  EXPECT_EQ(ed.column(ed.pos), 2 + 1 + 4 + 1 + 1 + 1 + 2 + 1);
  EXPECT_EQ(ed.visible(), kSample);
  EXPECT_SHOWN(ed);
  // Left steps over one character each time: the emoji (4 bytes), the
  // blank, then é with its combining mark (3 bytes) as one.
  ed.feed({LEFT, LEFT});
  EXPECT_EQ(ed.buffer.len - ed.pos, 1 + 4);
  ed.feed({LEFT, LEFT});
  EXPECT_EQ(ed.buffer.len - ed.pos, 1 + 4 + 1 + 3);
  EXPECT_SHOWN(ed);
  ed.feed({0x08});   // Backspace: the blank before é
  ed.feed({0x08});   // and 語, whole
  EXPECT_EQ(ed.text(), "Ça あe\xCC\x81 \xF0\x9F\x98\x80!");
  ed.feed({0x153});   // Delete: é and its mark
  EXPECT_EQ(ed.text(), "Ça あ \xF0\x9F\x98\x80!");
  EXPECT_SHOWN(ed);
  ed.feed({HOME, RIGHT});
  EXPECT_EQ(ed.pos, 2);   // past Ç
  ed.feed({END});
  EXPECT_SHOWN(ed);
}

TEST_F(Columns, WideCharactersCutByTheWindowShowFillers) {
  ColumnLine ed;
  ed.begin(6);
  ed.type("abcde語fg");
  // The window scrolled so the cursor stands after g: 語 is whole.
  EXPECT_SHOWN(ed);
  ed.feed({HOME});
  EXPECT_EQ(ed.visible(), "abcde$");   // 語 would reach past the last column
  EXPECT_SHOWN(ed);
  ed.feed({END});
  EXPECT_SHOWN(ed);
  ed.offset = 6;   // its right half in the first column
  for (auto &c : ed.cells) c = " ";
  ed.col = 0;
  ed.puts_between(6, 9);
  EXPECT_EQ(ed.visible(), "^fg");
}

TEST_F(Columns, StrayBytesAndControlsShowInAVisibleForm) {
  ColumnLine ed;
  ed.begin(30);
  ed.feed({'a', 0xE9, 0x16, 0x01, 0xE3, 'b'});   // 0xE9, 0xE3: bytes of no character; Ctrl-V Ctrl-A
  ed.insertHere("\x7F");
  EXPECT_EQ(ed.text(), "a\xE9\x01\xE3" "b\x7F");
  EXPECT_EQ(ed.visible(), "a<E9>^A<E3>b^?");
  EXPECT_SHOWN(ed);
  ed.feed({LEFT, LEFT, LEFT, 0x08});
  EXPECT_EQ(ed.text(), "a\xE9\xE3" "b\x7F");
  EXPECT_SHOWN(ed);
  // Inserted text is sorted into characters the same way.
  ed.insertHere("\xC3\xA9\xC3");
  EXPECT_EQ(ed.text(), "a\xE9\xC3\xA9\xC3\xE3" "b\x7F");
  EXPECT_EQ(ed.visible(), "a<E9>é<C3><E3>b^?");
  EXPECT_SHOWN(ed);
}

TEST_F(Columns, KillYankSwapAndWordsMoveWholeCharacters) {
  ColumnLine ed;
  ed.begin(40);
  ed.type("cat 日本語.txt ÿx");
  ed.feed({0x14});   // at the end: swaps the last two
  EXPECT_EQ(ed.text(), "cat 日本語.txt xÿ");
  ed.feed({HOME, CTRL_RIGHT});
  EXPECT_EQ(ed.pos, 4);
  ed.feed({CTRL_RIGHT});
  EXPECT_EQ(ed.pos, 4 + 9 + 4 + 1);
  ed.feed({CTRL_LEFT, 0x0B});   // kill to the end
  EXPECT_EQ(ed.text(), "cat ");
  ed.feed({HOME, 0x19});   // and yank it at the start
  EXPECT_EQ(ed.text(), "日本語.txt xÿcat ");
  EXPECT_SHOWN(ed);
  ed.feed({END, 0x17});   // the word before the cursor
  EXPECT_EQ(ed.text(), "日本語.txt ");
  EXPECT_SHOWN(ed);

  ColumnLine sw;
  sw.begin(40);
  sw.type("a語e\xCC\x81");
  sw.feed({LEFT, 0x14});   // 語 and é with its mark change places
  EXPECT_EQ(sw.text(), "ae\xCC\x81語");
  EXPECT_SHOWN(sw);
}

TEST_F(Columns, HistoryRecallAndLongLinesScrollByColumns) {
  ColumnLine ed;
  ed.history << "echo 日本語日本語日本語日本語";
  ed.begin(10);
  ed.feed({UP});
  EXPECT_EQ(ed.text(), "echo 日本語日本語日本語日本語");
  EXPECT_SHOWN(ed);
  EXPECT_LE(ed.col, 9);
  ed.feed({HOME});
  EXPECT_EQ(ed.visible(), "echo 日本$");
  EXPECT_SHOWN(ed);
  for (int i = 0; i < 8; ++i) ed.feed({RIGHT});
  EXPECT_SHOWN(ed);
  ed.feed({DOWN});
  EXPECT_EQ(ed.text(), "");
  EXPECT_SHOWN(ed);
}

TEST_F(Columns, ASealOfWideCharactersFitsTheWindow) {
  ColumnLine ed;
  ed.begin(8);
  ed.type("ab");
  const int s = ed.printSeal("語語語語", 0);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(ed.offset, 2);
  ed.eraseSeal(s);
  EXPECT_SHOWN(ed);
  EXPECT_EQ(ed.text(), "ab");
}

TEST_F(Columns, ARedrawAtANewWidthKeepsTheCursorInView) {
  ColumnLine ed;
  ed.begin(30);
  ed.type("echo あいうえおかきくけこ");
  ed.width = 8;
  ed.feed({host::resizeKey});
  EXPECT_SHOWN(ed);
  EXPECT_LE(ed.col, 7);
  ed.width = 40;
  ed.feed({host::resizeKey});
  EXPECT_EQ(ed.offset, 0);
  EXPECT_EQ(ed.visible(), "echo あいうえおかきくけこ");
  EXPECT_SHOWN(ed);
}

TEST_F(Columns, TheWordForCompletionEndsAtTheCursor) {
  ColumnLine ed;
  ed.begin(40);
  ed.type("ls 語/fé");
  int start = 0, len = 0;
  EXPECT_STREQ(ed.current_word(start, len).chars(), "語/fé");
  EXPECT_EQ(start, 3);
  EXPECT_EQ(len, 3 + 1 + 1 + 2);
}

// Random editing: after every key the screen shows the window of the text
// and the cursor stands where the character is.
TEST_F(Columns, RandomKeysKeepScreenAndBufferInStep) {
  const int pool[] = {'a', ' ', ' ', U(0xE9), U(0x8A9E), U(0x3042), U(0x301), U(0x1F600), 0xE9, 0x01,
                      LEFT, RIGHT, LEFT, HOME, END, CTRL_LEFT, CTRL_RIGHT, 0x08, 0x7F, 0x17, 0x0B,
                      0x15, 0x14, 0x19, UP, DOWN};
  for (int width : {5, 8, 13}) {
    std::mt19937 rng(width);
    ColumnLine ed;
    ed.history << "echo a語 b" << "cd é\x01x 😀 z";
    ed.begin(width);
    for (int step = 0; step < 3000; ++step) {
      const int key = pool[rng() % (sizeof pool / sizeof pool[0])];
      ed.interpret(key);
      const Expected e = expectedOf(ed);
      ASSERT_EQ(ed.visible(), e.window) << "width " << width << " step " << step << " key " << key;
      ASSERT_EQ(ed.col, e.cursor) << "width " << width << " step " << step << " key " << key;
      ASSERT_LE(ed.col, width);
      ASSERT_FALSE(ed.fault) << "width " << width << " step " << step << " key " << key;
      if (ed.buffer.len > 40) ed.feed({0x1B});
    }
  }
}

TEST_F(Columns, PromptColumnsCountWidths) {
  EXPECT_EQ(DosShell::promptColumns("C:\\日本語>"), 3 + 6 + 1);
  EXPECT_EQ(DosShell::promptColumns("\x1b[1mé\x1b[0m\n\xF0\x9F\x98\x80>"), 3);
}

// A resize while the editor offers history text redraws and keeps offering.
TEST_F(Columns, AResizeDuringAnOfferIsNoAnswerToIt) {
  GetLine::bindkey("CTRL_R", "vz_previous");
  ColumnLine ed;
  ed.history << "ls -l 語";
  ed.keys = {'l', 0x12, host::resizeKey, '\r'};
  ZuString line;
  EXPECT_EQ(ed(line), 9);
  EXPECT_STREQ(line.chars(), "ls -l 語");
  ed.keys = {'l', 0x12, host::resizeKey, 0x12, '\r'};   // no older one: the offer goes
  ed.next_key = 0;
  line.erase();
  EXPECT_EQ(ed(line), 1);
  EXPECT_FALSE(ed.fault);
  GetLine::bindkey("CTRL_R", "none");
}

// In sjis a cell is a column: the same redraw, pairs whole or marked.
TEST(ColumnsSjis, ARedrawAtANewWidthKeepsTheCursorInView) {
  ScriptedLine ed;
  ed.begin(30);
  ed.type("echo ");
  ed.feed({0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8});
  ed.type(" end");
  ed.width = 8;
  ed.feed({host::resizeKey});
  EXPECT_CONSISTENT(ed);
  EXPECT_EQ(ed.visible(), "^\x82\xA8 end");   // the pair cut at the left edge shows '^'
  ed.width = 30;
  ed.feed({host::resizeKey});
  EXPECT_EQ(ed.offset, 0);
  EXPECT_CONSISTENT(ed);
}

}  // namespace

/*
 * Drives a line editor by keys and direct calls, then compares what it drew, where the cursor
 * stands and what text it holds with values worked out by hand. The first tests set a narrow
 * window with begin(), so that scrolling and the edge marks show up after a few characters. The
 * next ones pass whole key lists to run() and check the result, the line handed back and the
 * history. The last group checks how words are cut out of the line and out of history entries. The
 * properties and the encoding mode are global, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "scripted_line.h"

namespace {

// The buffer has 9 cells and the window 5. At offset 0 the last visible cell holds only the lead
// byte of the pair, so "$" stands there; at offset 5 the first holds only the trail byte, so "^"
// does. Cells 5 to 8 make the second result 4.
TEST(Display, SplitDoubleByteCharactersAtTheWindowEdgesAreMarked) {
  ScriptedLine ed;
  ed.begin(5);
  ed.buffer.insert("abcd\x82\xA0xyz", 0);   // the pair takes cells 4 and 5
  EXPECT_EQ(ed.puts_between(0, ed.buffer.len), 5);
  EXPECT_EQ(ed.screen.substr(0, 5), "abcd$");
  // The offset is changed by hand here, so the column has to go back to 0 by hand too, or the next
  // output would not start at screen cell 0.
  ed.col = 0;
  ed.offset = 5;
  EXPECT_EQ(ed.puts_between(0, ed.buffer.len), 4);
  EXPECT_EQ(ed.screen.substr(0, 4), "^xyz");
  ed.col = 0;
  ed.offset = 4;
  EXPECT_EQ(ed.puts_between(4, 5), 1);   // one cell: only the left-edge rule
  EXPECT_EQ(ed.screen[0], '\x82');
  // A range whose end lies before its start writes nothing.
  EXPECT_EQ(ed.puts_between(9, 3), 0);
}

TEST(Display, InsertingAtTheEndOfALongLineWritesOneByte) {
  ScriptedLine ed;
  ed.begin(79);
  ed.type(std::string(60, 'x').c_str());
  ed.bytes = 0;
  ed.type("y");
  EXPECT_EQ(ed.bytes, 1);
  EXPECT_CONSISTENT(ed);
  // In the middle: the cell, the rest of the line, and back.
  ed.feed({0x147});   // HOME
  // Reset after HOME, so that the bytes of the cursor movement are not counted. The line then has
  // 60 + 1 = 61 cells to the right of the cursor.
  ed.bytes = 0;
  ed.type("z");
  EXPECT_EQ(ed.bytes, 1 + 61 + 61);
  EXPECT_CONSISTENT(ed);
}

TEST(Display, InsertHereScrollsSoTheCursorStandsRightOfTheWindow) {
  ScriptedLine ed;
  ed.begin(10);
  ed.type("ab");
  EXPECT_EQ(ed.insertHere("cdefgh"), 6);   // fits: cursor at column 8
  EXPECT_EQ(ed.col, 8);
  EXPECT_EQ(ed.visible(), "abcdefgh");
  // 8 + 4 = 12 cells do not fit in 10, so the window starts at cell 2 and the column becomes 12 -
  // 2 = 10, one past the last cell. Typed text stops at column 9 instead, as the accessor test
  // below shows.
  EXPECT_EQ(ed.insertHere("ijkl"), 4);
  EXPECT_EQ(ed.pos, 12);
  EXPECT_EQ(ed.offset, 2);
  EXPECT_EQ(ed.col, 10);
  EXPECT_EQ(ed.visible(), "^defghijkl");   // scrolled: the edge shows a mark
  EXPECT_EQ(ed.insertHere(""), 0);
}

TEST(Display, ReplaceAllRepaintBlanksWhatTheOldTextLeft) {
  ScriptedLine ed;
  ed.begin(20);
  ed.type("a long old line");
  // Two steps left put the cursor at cell 13 of 15, so the repaint has to work from inside the old
  // text and still blank its end.
  ed.feed({0x14B, 0x14B});
  ed.replace_all_repaint("new");
  EXPECT_EQ(ed.visible(), "new");
  EXPECT_EQ(ed.pos, 3);
  EXPECT_CONSISTENT(ed);
  ed.replace_all_repaint("0123456789012345678901234");   // longer than the window
  EXPECT_EQ(ed.pos, 25);
  EXPECT_EQ(ed.offset, 25 - 19);
  EXPECT_EQ(ed.col, 19);
  EXPECT_CONSISTENT(ed);
}

TEST(Display, SealShowsRightOfTheCursorAndGoesAway) {
  ScriptedLine ed;
  ed.begin(20);
  ed.type("ab");
  // The second argument is the size in cells of the seal now on screen, 0 for none. The result is
  // the new size and must go into the next printSeal or eraseSeal, which needs it to blank what is
  // left over: going from 4 cells to 3 leaves one.
  int s = ed.printSeal("cdef", 0);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(ed.visible(), "abcdef");
  EXPECT_EQ(ed.col, 6);   // right after the seal
  s = ed.printSeal("x\x01", s);   // shorter, with a control character
  EXPECT_EQ(s, 3);
  EXPECT_EQ(ed.visible(), "abx^A");
  EXPECT_EQ(ed.col, 5);
  ed.eraseSeal(s);
  // The seal was only on the screen; the buffer never held it.
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_CONSISTENT(ed);
}

TEST(Display, SealThatDoesNotFitScrollsTheWindow) {
  ScriptedLine ed;
  ed.begin(10);
  ed.type("abcdef");
  // 6 cells of text and 6 of seal need 12, so the window moves by 2 and "c" in cell 2 gives way to
  // the mark. Erasing the seal does not scroll back.
  const int s = ed.printSeal("123456", 0);
  EXPECT_EQ(ed.offset, 2);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(ed.visible(), "^def123456");
  ed.eraseSeal(s);
  EXPECT_CONSISTENT(ed);
  EXPECT_EQ(ed.visible(), "^def");
}

TEST(Display, AccessorsAndARepaintOfNothingNew) {
  ScriptedLine ed;
  ed.begin(10);
  ed.type("abcdefghijklmn");
  EXPECT_EQ(ed.offset, 5);   // the cursor sits in the last column
  // Cells 5 to 13 are on screen, which is 14 - 5 = 9.
  EXPECT_EQ(ed.printedSize(), 9);
  EXPECT_EQ(ed.tail(), 14);
  EXPECT_EQ(ed.head(), ed.offset);
  // One column is held back: 41 gives a width of 40.
  ed.setWidth(41);
  EXPECT_EQ(ed.width, 40);
  ed.width = 10;
  ed.bytes = 0;
  ed.repaint_after(5);   // nothing changed: nothing written
  EXPECT_EQ(ed.bytes, 0);
  EXPECT_CONSISTENT(ed);
}

// ---- reading a line ----------------------------------------------------------

TEST(ReadLine, AcceptedLinesGoToTheHistoryOnceEach) {
  ScriptedLine ed;
  ZuString line;
  EXPECT_EQ(ed.run(keysOf("ls\r"), line), 2);
  EXPECT_STREQ(line.chars(), "ls");
  // run() takes what the string holds as initial text, so without this the second run would start
  // from "ls" and return "lsls".
  line.erase();
  EXPECT_EQ(ed.run(keysOf("ls\r"), line), 2);
  EXPECT_EQ(ed.history.size(), 1);
  line.erase();
  EXPECT_EQ(ed.run(keysOf("\r"), line), 0);   // empty: no entry
  EXPECT_STREQ(line.chars(), "");
  EXPECT_EQ(ed.history.size(), 1);
  line = "leftover";
  // The initial text is dropped at end of input: it is neither handed back nor stored.
  EXPECT_EQ(ed.run({}, line), -1);   // end of input
  EXPECT_STREQ(line.chars(), "");
  EXPECT_EQ(ed.history.size(), 1);
  EXPECT_EQ(ed.buffer.chars, nullptr);   // released on every way out
}

TEST(ReadLine, InitialTextShowsControlCharactersAsCaretPairs) {
  ScriptedLine ed;
  ZuString line("a\rb\nc");
  EXPECT_EQ(ed.run(keysOf("\r"), line), 5);
  EXPECT_EQ(ed.visible(), "a^Mb^Jc");
  EXPECT_EQ(std::string(line.chars()), "a\rb\nc");
}

TEST(ReadLine, LongInitialTextScrollsToItsEnd) {
  ScriptedLine ed;
  ZuString line(std::string(100, 'q').c_str());
  EXPECT_EQ(ed.run({'\r'}, line), 100);
  EXPECT_EQ(ed.visible(), "^" + std::string(79, 'q'));   // the start is cut off
  EXPECT_EQ(ed.col, 80);   // just right of the window
}

TEST(ReadLine, AbortAcceptsAnEmptyLineAndLeavesTheTextOnScreen) {
  ScriptedLine ed;
  ZuString line;
  // Ctrl-C gives 0 and not -1, so the caller can tell an abandoned line from the end of input.
  EXPECT_EQ(ed.run({'d', 'i', 'r', 0x03}, line), 0);
  EXPECT_STREQ(line.chars(), "");
  EXPECT_EQ(ed.visible(), "dir");
  EXPECT_EQ(ed.history.size(), 0);
}

TEST(ReadLine, CtrlDOnAnEmptyLineEndsInputAndInTheMiddleDeletes) {
  ScriptedLine ed;
  ZuString line;
  EXPECT_EQ(ed.run({0x04}, line), -1);
  // Two Ctrl-B steps bring the cursor back to cell 0, where Ctrl-D deletes the "a".
  EXPECT_EQ(ed.run({'a', 'b', 0x02, 0x02, 0x04, '\r'}, line), 1);
  EXPECT_STREQ(line.chars(), "b");
}

TEST(ReadLine, CtrlVQuotesAControlCharacter) {
  ScriptedLine ed;
  ZuString line;
  EXPECT_EQ(ed.run({0x16, 0x01, 0x16, 0x148, '\r'}, line), 1);   // the extended key inserts nothing
  EXPECT_STREQ(line.chars(), "\x01");
  EXPECT_EQ(ed.visible(), "^A");
}

TEST(ReadLine, DispatchOfUnboundAndOutOfMapCodes) {
  ScriptedLine ed;
  // Codes outside the key map go to insert, which is how a double-byte key such as 0x82A0 reaches
  // the buffer. A code inside the map with no binding does nothing.
  EXPECT_TRUE(ed.which_command(600) == &GetLine::insert);
  EXPECT_TRUE(ed.which_command(-1) == &GetLine::insert);
  EXPECT_TRUE(ed.which_command(0x07) == &GetLine::do_nothing);
  ZuString line;
  EXPECT_EQ(ed.run({0x82A0, 0x07, 0x13B, '\r'}, line), 2);   // a double-byte key, Ctrl-G, F1
  EXPECT_STREQ(line.chars(), "\x82\xA0");
}

}  // namespace

namespace {

// Sets the property for the lifetime of a scope. The destructor removes it and does not bring back
// an earlier value.
struct UncompleteChar {
  explicit UncompleteChar(const char *v) { properties.put(ZuString("uncompletechar"), new ZuString(v)); }
  ~UncompleteChar() { properties.remove(ZuString("uncompletechar")); }
};

TEST(CurrentWord, EndsAtTheCursorAndKeepsQuotes) {
  struct Case { const char *text; int back; const char *word; int start; };
  const Case cases[] = {
      {"cd \"Program Files", 0, "\"Program Files", 3},
      {"ls -l ", 0, "", 6},
      {"ls foo.c", 2, "foo", 3},
      {"  x", 0, "x", 2},
      {"", 0, "", 0},
      {"set PATH=c:\\", 0, "PATH=c:\\", 4},
  };
  for (const Case &c : cases) {
    ScriptedLine ed;
    ed.begin();
    ed.type(c.text);
    for (int i = 0; i < c.back; ++i) ed.interpret(0x14B);
    int start = -1, len = -1;
    const ZuString w = ed.current_word(start, len);
    EXPECT_STREQ(w.chars(), c.word) << c.text;
    EXPECT_EQ(start, c.start) << c.text;
    // The length runs from the start of the word to the cursor, not to the end of the word: in "ls
    // foo.c" with two steps back it is 6 - 3 = 3.
    EXPECT_EQ(len, ed.pos - c.start) << c.text;
  }
}

TEST(CurrentWord, UncompleteCharsSeparateToo) {
  UncompleteChar u(" = ");
  ScriptedLine ed;
  ed.begin();
  ed.type("set PATH=c:\\");
  int start, len;
  EXPECT_STREQ(ed.current_word(start, len).chars(), "c:\\");
  EXPECT_EQ(start, 9);
  ed.type(" \"a=b");   // inside quotes it does not separate
  EXPECT_STREQ(ed.current_word(start, len).chars(), "\"a=b");
}

// Where the current word starts after typing text.
int wordStartAfter(const char *text) {
  ScriptedLine ed;
  ed.begin();
  ed.type(text);
  int start = -1, len = -1;
  ed.current_word(start, len);
  return start;
}

// A quote that the property names separates outside quotes and opens
// nothing; inside double quotes nothing separates.
TEST(CurrentWord, QuotesAsUncompleteChars) {
  // In the first case the quote at cell 5 opens nothing, so the blank at 7 separates and the word
  // starts at 8. In the last one the closing quote separates too, which leaves an empty word at 9.
  UncompleteChar u("\"'");
  struct Case { const char *text; int start; };
  const Case cases[] = {
      {"cat x\"a b", 8},
      {"cat x\"ab", 6},
      {"cat x'a b'c", 10},
      {"cat x'ab'", 9},
  };
  for (const Case &c : cases) EXPECT_EQ(wordStartAfter(c.text), c.start) << c.text;
  // With only the apostrophe named, the double quote opens as usual, and neither the apostrophe
  // nor the blank inside it separates.
  UncompleteChar apostrophe("'");
  EXPECT_EQ(wordStartAfter("cat \"x'a b"), 4);
}

// Inside quotes \" is a quote that ends nothing and \\ stays whole, in both
// encodings; the trail byte "\" of a Shift-JIS character escapes nothing.
TEST(CurrentWord, EscapedQuoteInBothEncodings) {
  // In the second case the two backslashes belong together, so the quote at cell 8 closes and "b"
  // starts a word at 10. In the third the backslash stands outside quotes and escapes nothing: the
  // quote opens and the blank stays in the word.
  struct Case { const char *text; int start; };
  const Case cases[] = {
      {"print \"say \\\"hi there", 6},
      {"cat \"a\\\\\" b", 10},
      {"cat a\\\"b c", 4},
  };
  for (const ZuCodeset m : {ZuCodeset::sjis, ZuCodeset::utf8}) {
    ZuEncoding::setMode(m);
    for (const Case &c : cases) EXPECT_EQ(wordStartAfter(c.text), c.start) << c.text;
  }
  // The loop ends in utf8, but the double-byte key below needs Shift-JIS. If its trail byte
  // escaped the quote, the word would still start at 4.
  ZuEncoding::setMode(ZuCodeset::sjis);
  ScriptedLine ed;
  ed.begin();
  ed.type("cat \"");
  ed.interpret(0x955C);   // a character whose trail byte is "\"
  ed.type("\" d");
  int start = -1, len = -1;
  ed.current_word(start, len);
  EXPECT_EQ(start, 9);
}

TEST(HistoryWords, WordsOfEntriesAndTheirCount) {
  ScriptedLine ed;
  ed.history << "echo \"a b\" c" << "";
  ZuString w;
  ed.get_nline_nword(0, 1, w);
  EXPECT_STREQ(w.chars(), "\"a b\"");
  ed.get_nline_nword(0, 2, w);
  EXPECT_STREQ(w.chars(), "c");
  // An index out of range, of a word or of an entry, empties the string instead of leaving the
  // former word in it.
  ed.get_nline_nword(0, 3, w);
  EXPECT_STREQ(w.chars(), "");
  ed.get_nline_nword(1, 0, w);
  EXPECT_STREQ(w.chars(), "");
  ed.get_nline_nword(7, 0, w);
  EXPECT_STREQ(w.chars(), "");
  ed.get_nline_nword(-1, 0, w);
  EXPECT_STREQ(w.chars(), "");
  EXPECT_EQ(GetLine::count_words("echo \"a b\" c"), 3);
  EXPECT_EQ(GetLine::count_words("  "), 0);
  EXPECT_EQ(GetLine::count_words(" x\ty "), 2);
  // The count agrees with the words splitTo takes out, in both encodings.
  for (const ZuCodeset mode : {ZuCodeset::sjis, ZuCodeset::utf8}) {
    const ZuCodeset old = ZuEncoding::mode();
    ZuEncoding::setMode(mode);
    // The samples include an unclosed quote, a line feed inside quotes, and lead bytes followed by
    // a quote or a blank, neither of which can be a Shift-JIS trail byte.
    for (const char *line : {"grep 'a b' f", "it's a b", "x\x81' y'", "echo \"a b\" c", "a\x95 b", "'a\nb' c"}) {
      ZuVector words;
      EXPECT_EQ(GetLine::count_words(line), ZuString(line).splitTo(words)) << ZuEncoding::name(mode) << ' ' << line;
    }
    ZuEncoding::setMode(old);
  }
}

TEST(HistoryWords, WordSearchesSkipFirstWordsInBothDirections) {
  ScriptedLine ed;
  ed.history << "pa pb" << "pc" << "x pd pe";
  // Line and word are the position to search from, and each hit moves them, so repeated calls walk
  // on. Forward means towards older entries, left to right within one; backward is the exact
  // reverse.
  int line = 2, word = 0;
  ZuString out;
  EXPECT_EQ(ed.seekWordForward(line, word, "p", out), 0);
  EXPECT_STREQ(out.chars(), "pd");
  EXPECT_EQ(ed.seekWordForward(line, word, "p", out), 0);
  EXPECT_STREQ(out.chars(), "pe");
  EXPECT_EQ(ed.seekWordForward(line, word, "p", out), 0);   // pc is a first word
  EXPECT_STREQ(out.chars(), "pb");
  EXPECT_EQ(ed.seekWordForward(line, word, "p", out), -1);
  line = 0;
  word = 1;
  EXPECT_EQ(ed.seekWordBackward(line, word, "p", out), 0);
  EXPECT_STREQ(out.chars(), "pe");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(ed.seekWordBackward(line, word, "p", out), 0);
  EXPECT_STREQ(out.chars(), "pd");
  EXPECT_EQ(ed.seekWordBackward(line, word, "p", out), -1);
  // One past the newest entry, so the search begins with entry 2. That one contains "p" but does
  // not begin with it, so entry 1 is the hit.
  line = 3;
  EXPECT_EQ(ed.seekLineForward(line, "p"), 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(ed.seekLineBackward(line, "x"), 0);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(ed.seekLineBackward(line, ""), -1);
}

}  // namespace

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/console.h"
#include "scripted_line.h"

namespace {

constexpr int HOME = 0x147, LEFT = 0x14B, RIGHT = 0x14D, END = 0x14F, UP = 0x148, DOWN = 0x150;
constexpr int CTRL_LEFT = 0x173, CTRL_RIGHT = 0x174, DELKEY = 0x153;

std::string clipboard() {
  ZuString s;
  Console::readClipBoard(s);
  return std::string(s.chars(), s.length());
}

TEST(EditMovement, WordMovesFromTheExamples) {
  ScriptedLine ed;
  ed.begin();
  ed.type("abc def");
  ed.feed({CTRL_LEFT});
  EXPECT_EQ(ed.pos, 4);
  ed.feed({CTRL_LEFT});
  EXPECT_EQ(ed.pos, 0);
  ed.feed({CTRL_LEFT, LEFT});   // nothing at cell 0
  EXPECT_EQ(ed.pos, 0);
  EXPECT_CONSISTENT(ed);

  ScriptedLine ls;
  ls.begin();
  ls.type("ls  -l");
  ls.feed({HOME, CTRL_RIGHT});
  EXPECT_EQ(ls.pos, 4);
  ls.feed({CTRL_RIGHT});
  EXPECT_EQ(ls.pos, 6);
  ls.feed({CTRL_RIGHT, RIGHT});   // nothing at the end
  EXPECT_EQ(ls.pos, 6);
  EXPECT_CONSISTENT(ls);
}

TEST(EditMovement, CharacterMovesStepOverPairs) {
  ScriptedLine ed;
  ed.begin();
  ed.feed({'a', 0x82A0, 0x16, 0x01, 'b'});   // a <dbcs> ^A b
  ed.feed({LEFT});
  EXPECT_EQ(ed.pos, 5);
  ed.feed({LEFT});
  EXPECT_EQ(ed.pos, 3);
  ed.feed({LEFT});
  EXPECT_EQ(ed.pos, 1);
  ed.feed({RIGHT});
  EXPECT_EQ(ed.pos, 3);
  ed.feed({0x01});   // Ctrl-A: beginning of line
  EXPECT_EQ(ed.pos, 0);
  ed.feed({0x05});
  EXPECT_EQ(ed.pos, 6);
  EXPECT_CONSISTENT(ed);
}

TEST(EditMovement, MovingLeftPastTheWindowEdgeScrollsAndShowsTheText) {
  ScriptedLine ed;
  ed.begin(10);
  ed.type("aaaa bbbb cccc dddd eeee");
  EXPECT_GT(ed.offset, 0);
  ed.feed({CTRL_LEFT});
  EXPECT_EQ(ed.pos, 20);
  EXPECT_CONSISTENT(ed);
  for (int expect : {15, 10, 5, 0}) {
    ed.feed({CTRL_LEFT});
    EXPECT_EQ(ed.pos, expect);
    EXPECT_LE(ed.offset, ed.pos);
    EXPECT_CONSISTENT(ed);
  }
  EXPECT_EQ(ed.visible(), "aaaa bbbb");
  ed.feed({END});
  EXPECT_EQ(ed.col, 9);
  EXPECT_CONSISTENT(ed);
  ed.feed({HOME});
  EXPECT_EQ(ed.offset, 0);
  EXPECT_CONSISTENT(ed);
  for (int i = 0; i < 24; ++i) ed.feed({RIGHT});
  EXPECT_EQ(ed.pos, 24);
  EXPECT_CONSISTENT(ed);
}

TEST(EditDeletion, EraseAndBackspace) {
  ScriptedLine ed;
  ed.begin();
  ed.feed({'a', 0x82A0, 'b'});
  ed.feed({0x08});   // backspace removes b
  EXPECT_EQ(ed.text(), "a\x82\xA0");
  ed.feed({0x08});   // the whole pair
  EXPECT_EQ(ed.text(), "a");
  ed.feed({0x08, 0x08});   // nothing at the start
  EXPECT_EQ(ed.text(), "");
  ed.type("xyz");
  ed.feed({HOME, 0x7F});
  EXPECT_EQ(ed.text(), "yz");
  ed.feed({END, DELKEY});   // nothing at the end
  EXPECT_EQ(ed.text(), "yz");
  EXPECT_CONSISTENT(ed);
}

TEST(EditDeletion, EraseWordKillsToTheClipboard) {
  ScriptedLine ed;
  ed.begin();
  ed.type("abc def");
  ed.feed({0x17});
  EXPECT_EQ(ed.text(), "abc ");
  EXPECT_EQ(clipboard(), "def");
  EXPECT_CONSISTENT(ed);
  ed.feed({0x17});   // after the blank: the word and the blank
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(clipboard(), "abc ");
  ed.feed({0x17});   // nothing at cell 0
  EXPECT_EQ(clipboard(), "abc ");
  EXPECT_CONSISTENT(ed);
}

TEST(EditDeletion, EraseWordLeftOfTheWindowScrollsBack) {
  ScriptedLine ed;
  ed.begin(10);
  ed.type("x averyveryverylongword");
  ed.feed({0x17});
  EXPECT_EQ(ed.text(), "x ");
  EXPECT_EQ(ed.offset, 2);
  EXPECT_EQ(ed.col, 0);
  EXPECT_CONSISTENT(ed);
}

TEST(EditDeletion, KillLineKillBeforeAndYank) {
  ScriptedLine ed;
  ed.begin();
  ed.type("echo hello world");
  for (int i = 0; i < 6; ++i) ed.feed({LEFT});
  ed.feed({0x0B});   // kill to the end
  EXPECT_EQ(ed.text(), "echo hello");
  EXPECT_EQ(clipboard(), " world");
  EXPECT_CONSISTENT(ed);
  ed.feed({HOME, 0x19});   // yank at the start
  EXPECT_EQ(ed.text(), " worldecho hello");
  EXPECT_EQ(ed.pos, 6);
  EXPECT_CONSISTENT(ed);
  ed.feed({0x15});   // Ctrl-U: kill before the cursor
  EXPECT_EQ(ed.text(), "echo hello");
  EXPECT_EQ(clipboard(), " world");
  EXPECT_EQ(ed.pos, 0);
  EXPECT_CONSISTENT(ed);
}

TEST(EditDeletion, KillsDecodeControlCharactersAndYankShowsThemAgain) {
  ScriptedLine ed;
  ed.begin();
  ed.feed({'a', 0x16, 0x09, 'b'});   // a, quoted tab, b
  ed.feed({HOME, 0x0B});
  EXPECT_EQ(clipboard(), "a\tb");
  ed.feed({0x19});
  EXPECT_EQ(ed.visible(), "a^Ib");
  EXPECT_EQ(ed.text(), "a\tb");
}

TEST(EditDeletion, EscapeClearsTheLineButNotTheClipboard) {
  ScriptedLine ed;
  ed.begin(10);
  Console::writeClipBoard("kept", 4);
  ed.type("some long text here");
  ed.feed({LEFT, LEFT, LEFT, 0x1B});
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.visible(), "");
  EXPECT_EQ(ed.col, 0);
  EXPECT_EQ(clipboard(), "kept");
}

TEST(EditSwap, SwapCharExchangesTheCharactersAroundTheCursor) {
  ScriptedLine ed;
  ed.begin();
  ed.type("ab");
  ed.feed({0x14});
  EXPECT_EQ(ed.text(), "ba");
  EXPECT_EQ(ed.pos, 2);
  ed.type("cd");
  ed.feed({LEFT, 0x14});   // in the middle: c and d change places
  EXPECT_EQ(ed.text(), "badc");
  EXPECT_EQ(ed.pos, 4);
  EXPECT_CONSISTENT(ed);

  ScriptedLine one;
  one.begin();
  one.feed({0x14});
  one.type("x");
  one.feed({0x14});   // fewer than two characters: nothing
  EXPECT_EQ(one.text(), "x");
  one.feed({HOME, 0x14});   // at cell 0: nothing
  EXPECT_EQ(one.text(), "x");
}

TEST(EditSwap, PairsAndControlCharactersMoveWhole) {
  ScriptedLine ed;
  ed.begin();
  ed.feed({0x82A0, 0x16, 0x01});
  ed.feed({0x14});
  EXPECT_EQ(ed.text(), "\x01\x82\xA0");
  EXPECT_EQ(ed.visible(), "^A\x82\xA0");
  EXPECT_CONSISTENT(ed);
}

TEST(EditHistory, PreviousAndNextCycleThroughTheScratchEntry) {
  ScriptedLine ed;
  ed.history << "one" << "two" << "three";
  ed.begin();
  ed.type("typed");
  for (const char *want : {"three", "two", "one", "typed", "three"}) {
    ed.feed({UP});
    EXPECT_EQ(ed.text(), want);
    EXPECT_CONSISTENT(ed);
  }
  ed.feed({DOWN});   // from three to the scratch entry
  EXPECT_EQ(ed.text(), "typed");
  ed.feed({DOWN});
  EXPECT_EQ(ed.text(), "one");
  ed.type("!");   // edits of a recalled entry are not written back
  ed.feed({UP, DOWN});
  EXPECT_EQ(ed.text(), "one");
  EXPECT_STREQ(ed.history[0]->chars(), "one");
}

TEST(EditHistory, RecalledLineIsReturnedAndStoredOnce) {
  ScriptedLine ed;
  ed.history << "dir" << "ls";
  ZuString line;
  EXPECT_EQ(ed.run({UP, '\r'}, line), 2);
  EXPECT_STREQ(line.chars(), "ls");
  EXPECT_EQ(ed.history.size(), 2);
}

TEST(EditHistory, EmptyHistoryBrowsingDoesNothing) {
  ScriptedLine ed;
  ed.begin();
  ed.history.removeLast();
  ed.type("x");
  ed.feed({UP, DOWN, 0x12});
  EXPECT_EQ(ed.text(), "x");
}

// ---- history completion -------------------------------------------------------

class VzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetLine::bindkey("CTRL_R", "vz_previous");
    GetLine::bindkey("CTRL_S", "vz_next");
  }
  void TearDown() override {
    GetLine::bindkey("CTRL_R", "none");
    GetLine::bindkey("CTRL_S", "none");
  }
  static constexpr int VZP = 0x12, VZN = 0x13;
};

TEST_F(VzTest, LineModeOffersOlderLinesAndEnterTakesTheOffer) {
  ScriptedLine ed;
  ed.history << "cd /tmp" << "ls -l" << "cd /os2";
  ZuString line;
  // Empty line: the newest older line is offered; Enter inserts and accepts it.
  EXPECT_EQ(ed.run({VZP, '\r'}, line), 7);
  EXPECT_STREQ(line.chars(), "cd /os2");
  line.erase();
  // Again from cd: cd /os2, cd /tmp, then nothing older: the line stays cd.
  EXPECT_EQ(ed.run({'c', 'd', VZP, VZP, VZP, '\r'}, line), 2);
  EXPECT_STREQ(line.chars(), "cd");
  EXPECT_EQ(ed.visible(), "cd");
  line.erase();
  // Now the accepted cd is the newest match (nothing to add), then cd /os2.
  EXPECT_EQ(ed.run({'c', 'd', VZP, VZP, '\r'}, line), 7);
  EXPECT_STREQ(line.chars(), "cd /os2");
}

TEST_F(VzTest, TheOfferIsASealUntilAKeyTakesIt) {
  ScriptedLine ed;
  ed.history << "cd /tmp" << "ls -l" << "cd /os2";
  ed.begin();
  ed.type("cd");
  ed.feed({VZP, VZP, VZP});
  ASSERT_EQ(ed.shown.size(), 3u);
  EXPECT_EQ(ed.shown[1], "cd /os2");
  EXPECT_EQ(ed.shown[2], "cd /tmp");
  EXPECT_EQ(ed.visible(), "cd");
  EXPECT_EQ(ed.text(), "cd");
}

TEST_F(VzTest, LineModeStepsOlderThenNewerAndOtherKeysInsert) {
  ScriptedLine ed;
  ed.history << "cd /tmp" << "ls -l" << "cd /os2";
  ed.begin();
  ed.type("cd");
  ed.feed({VZP, VZP, VZN, 'x'});   // cd /os2, cd /tmp, cd /os2, then x takes it
  EXPECT_EQ(ed.text(), "cd /os2x");
  EXPECT_CONSISTENT(ed);
}

TEST_F(VzTest, WordModeOffersHistoryWordsButNotCommandNames) {
  ScriptedLine ed;
  ed.history << "program one" << "cd projects" << "echo prod";
  ed.begin();
  ed.type("cd pro");
  ed.feed({VZP, VZP, VZP});   // prod, projects, none left: the seal goes
  EXPECT_EQ(ed.text(), "cd pro");
  EXPECT_CONSISTENT(ed);
  ed.feed({VZP, VZP, ' '});   // prod, projects, and the blank takes it
  EXPECT_EQ(ed.text(), "cd projects ");
  EXPECT_CONSISTENT(ed);
  ed.feed({VZN});   // newer than the scratch entry there is nothing
  EXPECT_EQ(ed.text(), "cd projects ");
}

TEST_F(VzTest, NothingFoundOrNoHistoryLeavesTheLine) {
  ScriptedLine ed;
  ed.history << "ls";
  ed.begin();
  ed.type("zz");
  ed.feed({VZP, 'q'});   // nothing found: the q is an ordinary key
  EXPECT_EQ(ed.text(), "zzq");
  ed.history.removeLast();
  ed.history.removeLast();
  EXPECT_EQ(ed.interpret(VZN), GetLine::CONTINUE);
  EXPECT_EQ(ed.text(), "zzq");
}

TEST_F(VzTest, EndOfInputWhileOfferingEndsTheLine) {
  ScriptedLine ed;
  ed.history << "ls -l";
  ZuString line;
  EXPECT_EQ(ed.run({'l', VZP}, line), -1);
  EXPECT_EQ(ed.history.size(), 1);
}

TEST(EditOther, ClsRedrawsThePromptAndTheLine) {
  struct Prompting : ScriptedLine {
    int prompts = 0;
    int prompt() override { ++prompts; return 0; }
  } ed;
  ed.begin();
  ed.type("hello");
  ed.feed({LEFT, LEFT, 0x0C});
  EXPECT_EQ(ed.clears, 1);
  EXPECT_EQ(ed.prompts, 1);
  EXPECT_EQ(ed.visible(), "hello");
  EXPECT_EQ(ed.col, 3);
}

// Random editing in a narrow window: after every key the screen must show the
// window of the buffer and the cursor must stand at pos.
TEST(EditConsistency, RandomKeysKeepScreenAndBufferInStep) {
  const int pool[] = {'a', 'b', ' ', ' ', 'x', 0x82A0, 0x889F, 0x01, 0x09, LEFT, RIGHT, LEFT, HOME, END,
                      CTRL_LEFT, CTRL_RIGHT, 0x08, 0x7F, 0x17, 0x0B, 0x15, 0x14, 0x19, UP, DOWN};
  for (int width : {5, 8, 13}) {
    std::mt19937 rng(width);
    ScriptedLine ed;
    ed.history << "echo a\x82\xA0 b" << "cd \x01x y z";
    ed.begin(width);
    for (int step = 0; step < 3000; ++step) {
      const int key = pool[rng() % (sizeof pool / sizeof pool[0])];
      ed.interpret(key);
      ASSERT_EQ(ed.visible(), ed.expectedWindow()) << "width " << width << " step " << step << " key " << key;
      ASSERT_EQ(ed.col, ed.pos - ed.offset) << "width " << width << " step " << step << " key " << key;
      ASSERT_GE(ed.pos, ed.offset);
      ASSERT_LE(ed.pos - ed.offset, width);
      ASSERT_FALSE(ed.wentLeftOfZero);
      if (ed.buffer.len > 40) ed.feed({0x1B});
    }
  }
}

}  // namespace

/*
 * Follows a key from its name to the editing function it runs. KeyFunction::code turns a name or a
 * number into a key code, the function dictionary holds the editing functions by name, and bindkey
 * joins the two in GetLine::bindmap. That map is static and outlives each test, so the tests that
 * rebind a key set it back to "none" at the end. ScriptedLine then plays key codes into an editor
 * to show that the bindings take effect on a line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/keybind.h"
#include "scripted_line.h"

namespace {

// Changes ASCII letters only, so the order checked below does not depend on the locale.
std::string lower(const char *s) {
  std::string r(s);
  for (char &c : r) if (c >= 'A' && c <= 'Z') c += 32;
  return r;
}
std::string upper(const char *s) {
  std::string r(s);
  for (char &c : r) if (c >= 'a' && c <= 'z') c -= 32;
  return r;
}

TEST(KeyNames, TableIsSortedTheSameWayInEveryCase) {
  const auto &t = KeyFunction::keynames;
  // "_" (0x5F) lies between the capitals and the small letters: "_" sorts after "B" but before
  // "b". A table ordered for one case can therefore be out of order for the other, and a bisection
  // that ignores case would miss names. The strict comparison also rules out duplicates. The bound
  // is written out, so it has to grow with the table.
  for (int i = 1; i < 180; ++i) {
    EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
    EXPECT_LT(lower(t[i - 1].name), lower(t[i].name)) << t[i].name;
    EXPECT_LT(upper(t[i - 1].name), upper(t[i].name)) << t[i].name;
  }
}

TEST(KeyNames, EveryNameIsFoundByBisectionInAnyCase) {
  for (const auto &k : KeyFunction::keynames) {
    EXPECT_EQ(KeyFunction::code(k.name), k.code) << k.name;
    EXPECT_EQ(KeyFunction::code(lower(k.name).c_str()), k.code) << k.name;
  }
}

TEST(KeyNames, CodesByNameAndNumber) {
  struct Case { const char *name; int code; };
  // Names ignore case and several may share a code, as CTRL_H and BACKSPACE do. A string that is
  // no name is tried as a number: "23" gives 0x17, the same as CTRL_W. "0" is refused here, but
  // "-5" passes through as -5, so a caller has to check the range itself.
  const Case cases[] = {
      {"ctrl_w", 0x17}, {"CTRL_W", 0x17}, {"Ctrl_W", 0x17}, {"23", 0x17}, {" 23", 23},
      {"CTRL_H", 0x08}, {"BACKSPACE", 0x08}, {"CTRL_M", 0x0D}, {"ENTER", 0x0D}, {"RETURN", 0x0D},
      {"CTRL_I", 0x09}, {"TAB", 0x09}, {"F1", 0x13B}, {"F11", 0x185}, {"SHIFT_F12", 0x188},
      {"ALT_0", 0x181}, {"ALT_F", 0x121}, {"ALT_PAD_ENTER", 0x1A6}, {"CTRL_PAD_ASTERISK", 0x196},
      {"ALT_A", 0x11E}, {"ZZZ", -1}, {"", -1}, {"CTRL_", -1}, {"0", -1}, {"511", 511},
      {"-5", -5},
  };
  for (const Case &c : cases) EXPECT_EQ(KeyFunction::code(c.name), c.code) << c.name;
  EXPECT_EQ(KeyFunction::code(nullptr), -1);
  EXPECT_GT(KeyFunction::code("99999999999"), 511);   // no overflow into a valid code
  EXPECT_EQ(KeyFunction::code_sub("F1", 5, 2), -1);
}

TEST(KeyBind, FunctionDictionaryHasTheFiftyTwoNames) {
  // No editor is built in this test, so nothing else would have filled the dictionary before it is
  // looked at.
  GetLine::bindinit();
  const char *names[] = {
      "abort", "accept-line", "enter", "backward", "backward-char", "backward-delete-char",
      "back_and_erase", "backward-word", "beginning-of-line", "head", "bye", "cancel", "erase_all",
      "kill-whole-line", "unix-line-discard", "clear", "clear-screen", "complete-next",
      "complete-previous", "complete-or-list", "complete_or_list", "delete-char", "erase",
      "end-of-line", "tail", "erase-or-list", "erase_or_list", "erase_line", "kill-line",
      "erase_list_or_bye", "forward", "forward-char", "forward-word", "insert-self", "next",
      "next-history", "none", "paste", "yank", "possible-completions", "previous",
      "previous-history", "quote", "swap-char", "unix-word-rubout", "vzlike-next-history",
      "vz_next", "vzlike-previous-history", "vz_previous", "history-search-backward",
      "history-search-forward", "insert-last-word"};
  // Ties the list to the count below: 52 distinct names, each found, in a dictionary of 52 entries
  // leave no room for a name that is not listed.
  static_assert(sizeof names / sizeof names[0] == 52);
  int count = 0;
  for (ZuHash::Each e(KeyFunction::function_dictionary); e.more(); e.next()) ++count;
  EXPECT_EQ(count, 52);
  for (const char *n : names) EXPECT_NE(KeyFunction::function_dictionary.get(n), nullptr) << n;
  // The dictionary hands back an untyped or base pointer, and the static cast is not checked at
  // run time; the entry has to be a KeyFunctionEdit for fn to be readable.
  auto *f = static_cast<KeyFunctionEdit *>(KeyFunction::function_dictionary.get("unix-word-rubout"));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->fn == &GetLine::erase_word);
}

TEST(KeyBind, DefaultMap) {
  ScriptedLine ed;   // the constructor fills the map
  struct Case { int code; GetLine::Function fn; };
  // Covers both ends of the map (0x00 and 0x1FF) and the borders of the inserting range: 0x20,
  // 0x7E and 0xFF insert, while 0x7F between them erases. The rows for 0x07, 0x0A and 0x1FF hold
  // after the other tests only because those set the keys back to "none".
  const Case cases[] = {
      {0x00, &GetLine::do_nothing}, {0x01, &GetLine::goto_head}, {0x147, &GetLine::goto_head},
      {0x03, &GetLine::abort}, {0x04, &GetLine::erase_listing_or_bye}, {0x07, &GetLine::do_nothing},
      {0x08, &GetLine::backspace}, {0x09, &GetLine::complete_or_listing}, {0x0A, &GetLine::do_nothing},
      {0x0D, &GetLine::enter}, {0x0F, &GetLine::complete_next}, {0x194, &GetLine::complete_next},
      {0x10, &GetLine::previous}, {0x148, &GetLine::previous}, {0x15, &GetLine::erase_before},
      {0x16, &GetLine::insert_ctrl}, {0x1A, &GetLine::bye}, {0x1B, &GetLine::erase_all},
      {0x1C, &GetLine::do_nothing}, {0x20, &GetLine::insert}, {0x7E, &GetLine::insert},
      {0x7F, &GetLine::erase}, {0x153, &GetLine::erase}, {0xFF, &GetLine::insert},
      {0x121, &GetLine::foreward_word}, {0x174, &GetLine::foreward_word},
      {0x130, &GetLine::backward_word}, {0x173, &GetLine::backward_word},
      {0x13B, &GetLine::do_nothing}, {0x1FF, &GetLine::do_nothing},
      {0x12, &GetLine::history_search_backward}, {0x13, &GetLine::history_search_forward},
      {0x134, &GetLine::insert_last_word},
  };
  for (const Case &c : cases) EXPECT_TRUE(ed.which_command(c.code) == c.fn) << std::hex << c.code;
}

TEST(KeyBind, BindkeyResults) {
  GetLine::bindinit();
  // The results tell the causes apart: 0 for a binding made, -1 for an unknown or null function,
  // -3 for a key that has no usable code.
  EXPECT_EQ(GetLine::bindkey("ctrl_g", "abort"), 0);
  EXPECT_TRUE(GetLine::bindmap[0x07] == &GetLine::abort);
  EXPECT_EQ(GetLine::bindkey("7", "none"), 0);
  EXPECT_TRUE(GetLine::bindmap[0x07] == &GetLine::do_nothing);
  EXPECT_EQ(GetLine::bindkey("CTRL_G", "Abort"), -1);   // function names are exact
  EXPECT_EQ(GetLine::bindkey("CTRL_G", nullptr), -1);
  EXPECT_EQ(GetLine::bindkey("NO_SUCH_KEY", "abort"), -3);
  EXPECT_EQ(GetLine::bindkey("0", "abort"), -3);
  EXPECT_EQ(GetLine::bindkey("-4", "abort"), -3);
  EXPECT_EQ(GetLine::bindkey("511", "abort"), 0);
  EXPECT_TRUE(GetLine::bindmap[511] == &GetLine::abort);
  EXPECT_EQ(GetLine::bindkey("511", "none"), 0);
  // The map's valid indexes end at 511. Comparing the whole map before and after shows that the
  // refused 512 and 600 changed no entry in it.
  GetLine::Function before[512];
  std::memcpy(before, GetLine::bindmap, sizeof before);
  EXPECT_EQ(GetLine::bindkey("512", "abort"), -3);
  EXPECT_EQ(GetLine::bindkey("600", "abort"), -3);
  EXPECT_EQ(std::memcmp(before, GetLine::bindmap, sizeof before), 0);
}

TEST(KeyBind, BindingsSurviveNewEditorsAndWork) {
  // Code 0x0A does nothing by default, so if the first run below ends its line, this binding is
  // the reason.
  ASSERT_EQ(GetLine::bindkey("CTRL_J", "accept-line"), 0);
  {
    ScriptedLine ed;   // a later editor does not reset the map
    ZuString line;
    EXPECT_EQ(ed.run({'a', 0x0A}, line), 1);
    line.erase();
    EXPECT_EQ(ed.run({'b', 0x0D}, line), 1);
    EXPECT_STREQ(line.chars(), "b");
  }
  // The map is shared by the whole program, and DefaultMap expects 0x0A to do nothing.
  EXPECT_EQ(GetLine::bindkey("CTRL_J", "none"), 0);
}

TEST(KeyBind, CtrlUReachesEraseBeforeWithoutAName) {
  ScriptedLine ed;
  ZuString line;
  // After "abc", 0x02 steps back to just before the c, and 0x15 then erases the two characters on
  // its left. erase_before is not among the dictionary's names, so the default map is what leads
  // to it.
  EXPECT_EQ(ed.run({'a', 'b', 'c', 0x02, 0x15, '\r'}, line), 1);
  EXPECT_STREQ(line.chars(), "c");
}

}  // namespace

// Key names, editing-function names, and the default key map.
#include "editor/keybind.h"

// Turns key names and function names into entries of GetLine::bindmap, which holds one editing
// function per key code. bindkey first runs bindinit, which registers an object for each function
// name and fills in the default keys. KeyFunction::bind then finds the object in
// function_dictionary and resolves the key to a code, and the object's virtual bind stores its
// function in the map. Key names match without case. A failure comes back as a negative number and
// stores no binding.
ZuHash KeyFunction::function_dictionary(256);

// Sorted so that the order is the same compared as written, in upper case or
// in lower case: bisection compares without case.
const KeyFunction::KeyName KeyFunction::keynames[180] = {
    {"ALT_0", 0x181}, {"ALT_1", 0x178}, {"ALT_2", 0x179}, {"ALT_3", 0x17A}, {"ALT_4", 0x17B},
    {"ALT_5", 0x17C}, {"ALT_6", 0x17D}, {"ALT_7", 0x17E}, {"ALT_8", 0x17F}, {"ALT_9", 0x180},
    {"ALT_A", 0x11E}, {"ALT_B", 0x130}, {"ALT_BACKSLASH", 0x12B}, {"ALT_BACKSPACE", 0x10E},
    {"ALT_C", 0x12E}, {"ALT_COMMA", 0x133}, {"ALT_D", 0x120}, {"ALT_DEL", 0x1A3},
    {"ALT_DOWN", 0x1A0}, {"ALT_E", 0x112}, {"ALT_END", 0x19F}, {"ALT_EQUAL", 0x183},
    {"ALT_ESC", 0x101}, {"ALT_F", 0x121}, {"ALT_F1", 0x168}, {"ALT_F10", 0x171},
    {"ALT_F11", 0x18B}, {"ALT_F12", 0x18C}, {"ALT_F2", 0x169}, {"ALT_F3", 0x16A},
    {"ALT_F4", 0x16B}, {"ALT_F5", 0x16C}, {"ALT_F6", 0x16D}, {"ALT_F7", 0x16E}, {"ALT_F8", 0x16F},
    {"ALT_F9", 0x170}, {"ALT_G", 0x122}, {"ALT_H", 0x123}, {"ALT_HOME", 0x197}, {"ALT_I", 0x117},
    {"ALT_INS", 0x1A2}, {"ALT_J", 0x124}, {"ALT_K", 0x125}, {"ALT_L", 0x126}, {"ALT_LEFT", 0x19B},
    {"ALT_LEFT_BRACKET", 0x11A}, {"ALT_LEFT_QUOTE", 0x129}, {"ALT_M", 0x132}, {"ALT_MINUS", 0x182},
    {"ALT_N", 0x131}, {"ALT_O", 0x118}, {"ALT_P", 0x119}, {"ALT_PAD_ASTERISK", 0x137},
    {"ALT_PAD_ENTER", 0x1A6}, {"ALT_PAD_MINUS", 0x14A}, {"ALT_PAD_PLUS", 0x14E},
    {"ALT_PAD_SLASH", 0x1A4}, {"ALT_PAGEDOWN", 0x1A1}, {"ALT_PAGEUP", 0x199},
    {"ALT_PERIOD", 0x134}, {"ALT_Q", 0x110}, {"ALT_R", 0x113}, {"ALT_RETURN", 0x11C},
    {"ALT_RIGHT", 0x19D}, {"ALT_RIGHT_BRACKET", 0x11B}, {"ALT_RIGHT_QUOTE", 0x128},
    {"ALT_S", 0x11F}, {"ALT_SEMICOLON", 0x127}, {"ALT_SLASH", 0x135}, {"ALT_SPACE", 0x139},
    {"ALT_T", 0x114}, {"ALT_TAB", 0x1A5}, {"ALT_U", 0x116}, {"ALT_UP", 0x198}, {"ALT_V", 0x12F},
    {"ALT_W", 0x111}, {"ALT_X", 0x12D}, {"ALT_Y", 0x115}, {"ALT_Z", 0x12C}, {"BACKSPACE", 0x08},
    {"BACKTAB", 0x10F}, {"CENTER", 0x14C}, {"CTRL_A", 0x01}, {"CTRL_AT", 0x103}, {"CTRL_B", 0x02},
    {"CTRL_C", 0x03}, {"CTRL_CENTER", 0x18F}, {"CTRL_D", 0x04}, {"CTRL_DEL", 0x193},
    {"CTRL_DOWN", 0x191}, {"CTRL_E", 0x05}, {"CTRL_END", 0x175}, {"CTRL_F", 0x06},
    {"CTRL_F1", 0x15E}, {"CTRL_F10", 0x167}, {"CTRL_F11", 0x189}, {"CTRL_F12", 0x18A},
    {"CTRL_F2", 0x15F}, {"CTRL_F3", 0x160}, {"CTRL_F4", 0x161}, {"CTRL_F5", 0x162},
    {"CTRL_F6", 0x163}, {"CTRL_F7", 0x164}, {"CTRL_F8", 0x165}, {"CTRL_F9", 0x166},
    {"CTRL_G", 0x07}, {"CTRL_H", 0x08}, {"CTRL_HOME", 0x177}, {"CTRL_I", 0x09},
    {"CTRL_INS", 0x192}, {"CTRL_J", 0x0A}, {"CTRL_K", 0x0B}, {"CTRL_L", 0x0C},
    {"CTRL_LEFT", 0x173}, {"CTRL_M", 0x0D}, {"CTRL_N", 0x0E}, {"CTRL_O", 0x0F}, {"CTRL_P", 0x10},
    {"CTRL_PAD_ASTERISK", 0x196}, {"CTRL_PAD_MINUS", 0x18E}, {"CTRL_PAD_PLUS", 0x190},
    {"CTRL_PAD_SLASH", 0x195}, {"CTRL_PAGEDOWN", 0x176}, {"CTRL_PAGEUP", 0x184},
    {"CTRL_PRTSC", 0x172}, {"CTRL_Q", 0x11}, {"CTRL_R", 0x12}, {"CTRL_RIGHT", 0x174},
    {"CTRL_S", 0x13}, {"CTRL_SPACE", 0x102}, {"CTRL_T", 0x14}, {"CTRL_TAB", 0x194},
    {"CTRL_U", 0x15}, {"CTRL_UP", 0x18D}, {"CTRL_V", 0x16}, {"CTRL_W", 0x17}, {"CTRL_X", 0x18},
    {"CTRL_Y", 0x19}, {"CTRL_Z", 0x1A}, {"DEL", 0x7F}, {"DOWN", 0x150}, {"END", 0x14F},
    {"ENTER", 0x0D}, {"ESCAPE", 0x1B}, {"F1", 0x13B}, {"F10", 0x144}, {"F11", 0x185},
    {"F12", 0x186}, {"F2", 0x13C}, {"F3", 0x13D}, {"F4", 0x13E}, {"F5", 0x13F}, {"F6", 0x140},
    {"F7", 0x141}, {"F8", 0x142}, {"F9", 0x143}, {"HOME", 0x147}, {"INS", 0x152}, {"LEFT", 0x14B},
    {"PAGEDOWN", 0x151}, {"PAGEUP", 0x149}, {"RETURN", 0x0D}, {"RIGHT", 0x14D},
    {"SHIFT_DEL", 0x105}, {"SHIFT_F1", 0x154}, {"SHIFT_F10", 0x15D}, {"SHIFT_F11", 0x187},
    {"SHIFT_F12", 0x188}, {"SHIFT_F2", 0x155}, {"SHIFT_F3", 0x156}, {"SHIFT_F4", 0x157},
    {"SHIFT_F5", 0x158}, {"SHIFT_F6", 0x159}, {"SHIFT_F7", 0x15A}, {"SHIFT_F8", 0x15B},
    {"SHIFT_F9", 0x15C}, {"SHIFT_INS", 0x104}, {"SPACE", 0x20}, {"TAB", 0x09}, {"UP", 0x148},
};

namespace {

// Folds ASCII letters only, whatever the locale; other bytes compare as they are.
int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Negative, zero or positive, like strcmp. The casts keep bytes from 0x80 up positive, so the
// order does not depend on whether char is signed. Equal strings end at the shared NUL, and a
// prefix sorts first: CTRL_C before CTRL_CENTER.
int compareNoCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    const int x = lowerAscii(static_cast<unsigned char>(*a));
    const int y = lowerAscii(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

// atoi without its overflow: leading white space, a sign, digits.
int leadingNumber(const char *s) {
  while (isWhite(*s)) ++s;
  const bool minus = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  long long v = 0;
  // Once v is above 100000000 the remaining digits are skipped, so the value fits an int with
  // either sign. Text after the digits is ignored: "13x" gives 13.
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v <= 100000000) v = v * 10 + (*s - '0');
  return static_cast<int>(minus ? -v : v);
}

bool bound = false;   // bindinit runs once per program

}  // namespace

int KeyFunction::code(const char *name) {
  if (!name) return -1;
  const int n = leadingNumber(name);
  // Names in the table start with a letter and so give 0 here, which sends them to the search. "0"
  // goes there too, matches no name and ends as -1. A negative number is returned as it is, and
  // bind refuses it.
  if (n != 0) return n;
  return code_sub(name, 0, 179);
}

int KeyFunction::code_sub(const char *name, int lo, int hi) {
  // Both bounds are inclusive, and 179 is the last index of keynames; the two change together when
  // a key name is added.
  if (!name || lo < 0 || hi > 179 || lo > hi) return -1;
  // For "up" each probe sorts lower, so lo goes 90, 135, 158, 169, 175, 178, 179 and the loop ends
  // with one candidate not yet compared. lo never exceeds 179, because mid is below hi whenever lo
  // becomes mid + 1.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = compareNoCase(keynames[mid].name, name);
    if (c < 0) lo = mid + 1;
    else if (c > 0) hi = mid - 1;
    else return keynames[mid].code;
  }
  // Tests that last candidate. If hi dropped below lo instead, keynames[lo] has already failed to
  // match and the result is -1.
  return compareNoCase(keynames[lo].name, name) == 0 ? keynames[lo].code : -1;
}

// The object must come from new: when the dictionary does not take it, it deletes itself, so the
// caller must not use it after this call.
void KeyFunction::regist() {
  // A plain key: the dictionary is looked up by exact name.
  if (function_dictionary.put(ZuString(name.chars()), this) < 0) delete this;
}

// Resolves the key, then hands the code to the virtual bind(int) of the derived class.
int KeyFunction::bind(const char *keyname) {
  const int k = code(keyname);
  return k < 0 ? -1 : bind(k);
}

int KeyFunction::bind(const char *keyname, const char *funcname) {
  if (!funcname) return -1;
  // The function is looked up before the key, so when both are unknown the result is -1, not -3.
  // Unlike key names, function names must match in case: "yank" is found, "YANK" is not.
  KeyFunction *f = static_cast<KeyFunction *>(function_dictionary.get(funcname));
  if (!f) return -1;
  // An unknown key name and a code out of range both end as -3.
  return f->bind(keyname) < 0 ? -3 : 0;
}

int KeyFunctionEdit::bind(int code) {
  // The range is that of bindmap's 512 entries. code lets larger numbers through, so "600" is
  // stopped here.
  if (code < 0 || code > 511) return -1;
  GetLine::bindmap[code] = fn;
  return 0;
}

// Indexed by key code: plain bytes below 0x100, and from 0x100 up keys such as F1 (0x13B). Being
// static, the entries are null until bindinit fills them.
GetLine::Function GetLine::bindmap[512];

int GetLine::bindkey(const char *keyname, const char *funcname) {
  // Has to come first: the lookup needs the registered names, and filling in the defaults later
  // would overwrite the binding made here.
  bindinit();
  return KeyFunction::bind(keyname, funcname);
}

void GetLine::bindinit() {
  // A second run would put the default keys back over the bindings made since the first.
  if (bound) return;
  bound = true;

  // Several names may lead to one function, as "enter" and "accept-line" do. Each gets an object
  // of its own, since an object carries a single name.
  static const struct { const char *name; Function fn; } names[] = {
      {"abort", &GetLine::abort},
      {"accept-line", &GetLine::enter},
      {"enter", &GetLine::enter},
      {"backward", &GetLine::backward},
      {"backward-char", &GetLine::backward},
      {"backward-delete-char", &GetLine::backspace},
      {"back_and_erase", &GetLine::backspace},
      {"backward-word", &GetLine::backward_word},
      {"beginning-of-line", &GetLine::goto_head},
      {"head", &GetLine::goto_head},
      {"bye", &GetLine::bye},
      {"cancel", &GetLine::erase_all},
      {"erase_all", &GetLine::erase_all},
      {"kill-whole-line", &GetLine::erase_all},
      {"unix-line-discard", &GetLine::erase_all},
      {"clear", &GetLine::cls},
      {"clear-screen", &GetLine::cls},
      {"complete-next", &GetLine::complete_next},
      {"complete-previous", &GetLine::complete_prev},
      {"complete-or-list", &GetLine::complete_or_listing},
      {"complete_or_list", &GetLine::complete_or_listing},
      {"delete-char", &GetLine::erase},
      {"erase", &GetLine::erase},
      {"end-of-line", &GetLine::goto_tail},
      {"tail", &GetLine::goto_tail},
      {"erase-or-list", &GetLine::erase_or_listing},
      {"erase_or_list", &GetLine::erase_or_listing},
      {"erase_line", &GetLine::erase_line},
      {"kill-line", &GetLine::erase_line},
      {"erase_list_or_bye", &GetLine::erase_listing_or_bye},
      {"forward", &GetLine::foreward},
      {"forward-char", &GetLine::foreward},
      {"forward-word", &GetLine::foreward_word},
      {"insert-self", &GetLine::insert},
      {"insert-last-word", &GetLine::insert_last_word},
      {"history-search-backward", &GetLine::history_search_backward},
      {"history-search-forward", &GetLine::history_search_forward},
      {"next", &GetLine::next},
      {"next-history", &GetLine::next},
      {"none", &GetLine::do_nothing},
      {"paste", &GetLine::yank},
      {"yank", &GetLine::yank},
      {"possible-completions", &GetLine::listing},
      {"previous", &GetLine::previous},
      {"previous-history", &GetLine::previous},
      {"quote", &GetLine::insert_ctrl},
      {"swap-char", &GetLine::swap_char},
      {"unix-word-rubout", &GetLine::erase_word},
      {"vzlike-next-history", &GetLine::vz_next},
      {"vz_next", &GetLine::vz_next},
      {"vzlike-previous-history", &GetLine::vz_previous},
      {"vz_previous", &GetLine::vz_previous},
  };
  // The objects are not kept here: regist puts each in the dictionary or deletes it.
  for (const auto &n : names) (new KeyFunctionEdit(n.name, n.fn))->regist();

  // The three passes go from general to particular, later ones overwriting earlier ones. First
  // every code gets a function, so none stays null.
  for (int c = 0; c < 512; ++c) bindmap[c] = &GetLine::do_nothing;
  // Includes the bytes from 0x80 up, so text beyond ASCII is inserted too. 0x7F is also set to
  // insert here, and the table below turns it into erase.
  for (int c = 0x20; c <= 0xFF; ++c) bindmap[c] = &GetLine::insert;

  // A code needs no entry in keynames to appear here: 0x153 has no name, but bindkey can still
  // reach it by number, as "339".
  static const struct { int code; Function fn; } keys[] = {
      {0x01, &GetLine::goto_head},     {0x147, &GetLine::goto_head},
      {0x02, &GetLine::backward},      {0x14B, &GetLine::backward},
      {0x03, &GetLine::abort},
      {0x04, &GetLine::erase_listing_or_bye},
      {0x05, &GetLine::goto_tail},     {0x14F, &GetLine::goto_tail},
      {0x06, &GetLine::foreward},      {0x14D, &GetLine::foreward},
      {0x08, &GetLine::backspace},
      {0x09, &GetLine::complete_or_listing},
      {0x0B, &GetLine::erase_line},
      {0x0C, &GetLine::cls},
      {0x0D, &GetLine::enter},
      {0x0E, &GetLine::next},          {0x150, &GetLine::next},
      {0x0F, &GetLine::complete_next}, {0x194, &GetLine::complete_next},
      {0x10, &GetLine::previous},      {0x148, &GetLine::previous},
      {0x12, &GetLine::history_search_backward},
      {0x13, &GetLine::history_search_forward},
      {0x134, &GetLine::insert_last_word},
      {0x14, &GetLine::swap_char},
      {0x15, &GetLine::erase_before},
      {0x16, &GetLine::insert_ctrl},
      {0x17, &GetLine::erase_word},
      {0x19, &GetLine::yank},
      {0x1A, &GetLine::bye},
      {0x1B, &GetLine::erase_all},
      {0x7F, &GetLine::erase},         {0x153, &GetLine::erase},
      {0x121, &GetLine::foreward_word}, {0x174, &GetLine::foreward_word},
      {0x130, &GetLine::backward_word}, {0x173, &GetLine::backward_word},
  };
  // Stores directly, without the range check of KeyFunctionEdit::bind, so the codes in the table
  // must stay below 512.
  for (const auto &k : keys) bindmap[k.code] = k.fn;
}

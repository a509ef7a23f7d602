#include "foundation/encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets a mode for one test and puts the old one back.
class Mode {
 public:
  explicit Mode(ZuCodeset m) : old(ZuEncoding::mode()) { ZuEncoding::setMode(m); }
  ~Mode() { ZuEncoding::setMode(old); }
 private:
  ZuCodeset old;
};

// The character lengths of a whole text, walking forward.
std::vector<int> steps(const std::string &s) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    const int n = ZuEncoding::charLen(s.data() + i, static_cast<int>(s.size() - i));
    out.push_back(n);
    i += n;
  }
  return out;
}

// The same walked backward from the end.
std::vector<int> backSteps(const std::string &s) {
  std::vector<int> out;
  for (int pos = static_cast<int>(s.size()); pos > 0;) {
    const int n = ZuEncoding::prevLen(s.data(), pos);
    out.insert(out.begin(), n);
    pos -= n;
  }
  return out;
}

int width(const std::string &s) { return ZuEncoding::width(s.data(), static_cast<int>(s.size())); }

}  // namespace

TEST(ZuEncoding, BoundariesInBothModes) {
  struct Row {
    ZuCodeset mode;
    std::string text;
    std::vector<int> lengths;
  };
  const std::vector<Row> rows = {
      {ZuCodeset::utf8, "a\xc3\xa9" "b", {1, 2, 1}},                  // é
      {ZuCodeset::utf8, "\xe6\x97\xa5\xe8\xaa\x9e", {3, 3}},          // 日語
      {ZuCodeset::utf8, "\xf0\x9f\x98\x80!", {4, 1}},                 // emoji
      {ZuCodeset::utf8, "e\xcc\x81", {1, 2}},                         // e + combining acute
      {ZuCodeset::utf8, "\xe6\x97", {1, 1}},                          // truncated
      {ZuCodeset::utf8, "\xe6\x97|", {1, 1, 1}},                      // truncated before a bar
      {ZuCodeset::utf8, "\xc0\xaf", {1, 1}},                          // overlong
      {ZuCodeset::utf8, "\xed\xa0\x80", {1, 1, 1}},                   // surrogate
      {ZuCodeset::utf8, "\xf4\x90\x80\x80", {1, 1, 1, 1}},            // above U+10FFFF
      {ZuCodeset::utf8, "\x80\xff" "a", {1, 1, 1}},                   // stray bytes
      {ZuCodeset::utf8, "\x93\x5c", {1, 1}},                          // a Shift-JIS pair is two bytes here
      {ZuCodeset::sjis, "\x93\xfa\x96\x7b", {2, 2}},                  // 日本
      {ZuCodeset::sjis, "\x95\x5c" "a", {2, 1}},                      // 表: trail byte is a backslash
      {ZuCodeset::sjis, "a\x81", {1, 1}},                             // lone lead at the end
      {ZuCodeset::sjis, "\xc3\xa9", {1, 1}},                          // half-width kana bytes
      // A lead byte before a byte that is no trail byte stands alone.
      {ZuCodeset::sjis, "\x81'\x81\"\x81 \x81;", {1, 1, 1, 1, 1, 1, 1, 1}},
      {ZuCodeset::sjis, "\x81\x3f\x81\x7f\x81\xfd", {1, 1, 1, 1, 1, 1}},
      {ZuCodeset::sjis, "\x81\x40\x81\x7e\x81\x80\x81\xfc", {2, 2, 2, 2}},   // the edges of the trail range
      {ZuCodeset::sjis, "\x81\x81\x81'", {2, 1, 1}},                 // lead, lead, lead, quote
  };
  for (const Row &r : rows) {
    Mode m(r.mode);
    EXPECT_EQ(steps(r.text), r.lengths) << ZuEncoding::name(r.mode) << " " << r.text;
    EXPECT_EQ(backSteps(r.text), r.lengths) << ZuEncoding::name(r.mode) << " back " << r.text;
  }
}

TEST(ZuEncoding, NulTerminatedLengthStopsAtTheEnd) {
  Mode m(ZuCodeset::utf8);
  EXPECT_EQ(ZuEncoding::charLen(""), 0);
  EXPECT_EQ(ZuEncoding::charLen("\xe6\x97"), 1);   // truncated by the terminator
  EXPECT_EQ(ZuEncoding::charLen("\xe6\x97\xa5"), 3);
  Mode s(ZuCodeset::sjis);
  EXPECT_EQ(ZuEncoding::charLen("\x93"), 1);
  EXPECT_EQ(ZuEncoding::charLen("\x93\xfa"), 2);
  EXPECT_EQ(ZuEncoding::charLen("\x93\""), 1);
}

TEST(ZuEncoding, WidthsFromUnicodeData) {
  Mode m(ZuCodeset::utf8);
  struct Row {
    const char *text;
    int width;
  };
  const std::vector<Row> rows = {
      {"a", 1},          {"\xc3\x9f", 1},      // ß
      {"\xd1\x8f", 1},                         // я
      {"\xe3\x81\x82", 2},                     // あ
      {"\xef\xbc\xa1", 2},                     // fullwidth A
      {"\xef\xbd\xb1", 1},                     // half-width katakana
      {"\xcc\x81", 0},                         // combining acute
      {"\xe2\x80\x8b", 0},                     // zero-width space
      {"\xf0\x9f\x98\x80", 2},                 // emoji
      {"\x1b", -1},      {"\x7f", -1},
      {"\xc2\x9b", -1},                        // C1 control
      {"\xff", -1},                            // stray byte
  };
  for (const Row &r : rows) EXPECT_EQ(width(r.text), r.width) << r.text;
  EXPECT_EQ(ZuEncoding::textWidth("a\xe3\x81\x82" "e\xcc\x81\x1b", 8), 1 + 2 + 1 + 0 + 2);
  Mode s(ZuCodeset::sjis);
  EXPECT_EQ(width("\x93\xfa"), 2);
  EXPECT_EQ(width("\xb1"), 1);   // half-width kana
  EXPECT_EQ(width("\x1b"), -1);
}

TEST(ZuEncoding, EncodeDecodeRoundTrip) {
  char buf[4];
  for (char32_t cp : {U'a', U'\u00e9', U'\u3042', U'\U0001F600', U'\U0010FFFF'}) {
    const int n = ZuEncoding::encodeUtf8(cp, buf);
    ASSERT_GT(n, 0);
    char32_t back = 0;
    EXPECT_EQ(ZuEncoding::decodeUtf8(buf, n, back), n);
    EXPECT_EQ(back, cp);
  }
  EXPECT_EQ(ZuEncoding::encodeUtf8(0xD800, buf), 0);
  EXPECT_EQ(ZuEncoding::encodeUtf8(0x110000, buf), 0);
}

TEST(ZuEncoding, ModeFromLocaleAndName) {
  struct Row {
    const char *lcAll, *lcCtype, *lang;
    ZuCodeset mode;
  };
  const std::vector<Row> rows = {
      {nullptr, nullptr, nullptr, ZuCodeset::sjis},
      {nullptr, nullptr, "C.UTF-8", ZuCodeset::utf8},
      {nullptr, nullptr, "ja_JP.utf8", ZuCodeset::utf8},
      {nullptr, nullptr, "ja_JP.SJIS", ZuCodeset::sjis},
      {nullptr, "ja_JP.UTF-8@x", "C", ZuCodeset::utf8},
      {"C", "en_US.UTF-8", "en_US.UTF-8", ZuCodeset::sjis},   // LC_ALL wins
      {"", "", "C.UTF-8", ZuCodeset::utf8},                    // empty is unset
      {nullptr, nullptr, "UTF-8", ZuCodeset::sjis},            // no codeset part
  };
  const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char *v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Row &r : rows) {
    const char *vals[] = {r.lcAll, r.lcCtype, r.lang};
    for (int i = 0; i < 3; ++i) {
      if (vals[i]) setenv(names[i], vals[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(ZuEncoding::fromLocale(), r.mode) << (r.lang ? r.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
  ZuCodeset m;
  EXPECT_EQ(ZuEncoding::parse("UTF-8", m), 0);
  EXPECT_EQ(m, ZuCodeset::utf8);
  EXPECT_EQ(ZuEncoding::parse("sjis", m), 0);
  EXPECT_EQ(m, ZuCodeset::sjis);
  EXPECT_EQ(ZuEncoding::parse("latin1", m), -1);
}

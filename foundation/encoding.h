// The text encoding of the whole program: how long the character at a place
// is, how long the one before it is, and how many screen columns it takes.
// Every stage that steps over characters asks here; none keeps its own
// lead-byte test.
//
// Two modes. sjis: a lead byte (0x81-0x9F, 0xE0-0xFC) and a trail byte after
// it (0x40-0x7E, 0x80-0xFC) are one character of two columns; a lead byte
// before any other byte is a character of its own. utf8: one well-formed UTF-8 sequence is
// one character, its width from the Unicode data; a byte that belongs to no
// well-formed sequence is a character of its own.
//
// A byte below 0x80 is a character of its own in utf8, and in sjis whenever
// it is not a trail byte; walking by charLen therefore never lands inside a
// character, and a delimiter found that way is never part of one.
#pragma once

#include <cstdint>

enum class ZuCodeset { sjis, utf8 };

class ZuEncoding {
 public:
  static ZuCodeset mode() { return current; }
  static bool utf8() { return current == ZuCodeset::utf8; }
  static void setMode(ZuCodeset m) { current = m; }
  // The mode the locale asks for: the first of LC_ALL, LC_CTYPE and LANG that
  // is set and not empty names a codeset UTF-8 or utf8 (any case) -> utf8;
  // anything else, nothing set included -> sjis.
  static ZuCodeset fromLocale();
  // "sjis" or "utf8" (any case, "utf-8" too); 0, or -1 for another name.
  static int parse(const char *name, ZuCodeset &out);
  static const char *name(ZuCodeset m) { return m == ZuCodeset::utf8 ? "utf8" : "sjis"; }
  // Sets the mode from the option "encoding" when it names one, else from
  // the locale. Called at start-up and before each line is read, so that a
  // change of the option takes effect from the next line.
  static void update();

  // Bytes of the character that starts at s, 1 to 4, never more than n
  // (n >= 1). Inline for the common single byte.
  static int charLen(const char *s, int n) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x80 || n < 2) return 1;
    return multiLen(s, n);
  }
  // The same for a NUL-terminated text; 0 at the terminator.
  static int charLen(const char *s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x80) return c ? 1 : 0;
    return multiLen(s, boundedLength(s));
  }
  // Bytes of the character that ends at pos (0 < pos): walking forward from
  // the start of s, as the sjis rule needs, or back over continuation bytes
  // in utf8. 0 when pos <= 0.
  static int prevLen(const char *s, int pos);

  // Columns of the character at s of n bytes (as charLen gave): 1 or 2 in
  // sjis; in utf8 2 for wide and fullwidth, 0 for combining marks and other
  // zero-width characters, 1 otherwise. -1 for a control character (below
  // 0x20, 0x7F, C1 controls in utf8) and for a byte that is no character of
  // its own (utf8: not part of a well-formed sequence): the caller shows it
  // in a visible form of its own.
  static int width(const char *s, int n);
  // Columns of n bytes of text, controls and stray bytes counted as the
  // caller's visible form: `badWidth` columns each.
  static int textWidth(const char *s, int n, int badWidth = 2);

  // utf8: the code point of the well-formed sequence at s (at most n bytes)
  // and its length, or 0 when there is none. Either mode may ask.
  static int decodeUtf8(const char *s, int n, char32_t &cp);
  // Writes the UTF-8 form of cp (at most 4 bytes) into out; its length, or 0
  // for a value that is no scalar value.
  static int encodeUtf8(char32_t cp, char *out);
  // The first byte of a multi-byte character in this mode (a Shift-JIS lead
  // byte, or a UTF-8 lead byte 0xC2-0xF4): more bytes are to follow.
  static bool startsMulti(int c);

 private:
  static int multiLen(const char *s, int n);
  static int boundedLength(const char *s);   // strlen capped at 4
  static inline ZuCodeset current = ZuCodeset::sjis;
};

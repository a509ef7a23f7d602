#include "foundation/encoding.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <utf8proc.h>

#include "foundation/zuhash.h"

namespace {

bool sjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A lead byte followed by anything else is a character of its own: a quote
// or a blank after a stray lead byte stays a quote or a blank.
bool sjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A codeset named in a locale string: "ja_JP.UTF-8@euro" names "UTF-8".
bool namesUtf8(const char *locale) {
  const char *dot = std::strchr(locale, '.');
  if (!dot) return false;
  const char *cs = dot + 1;
  const char *end = std::strchr(cs, '@');
  const size_t n = end ? static_cast<size_t>(end - cs) : std::strlen(cs);
  return (n == 5 && strncasecmp(cs, "utf-8", 5) == 0) || (n == 4 && strncasecmp(cs, "utf8", 4) == 0);
}

}  // namespace

ZuCodeset ZuEncoding::fromLocale() {
  for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *v = std::getenv(var);
    if (v && *v) return namesUtf8(v) ? ZuCodeset::utf8 : ZuCodeset::sjis;
  }
  return ZuCodeset::sjis;
}

void ZuEncoding::update() {
  const ZuString *opt = properties.getString("encoding");
  ZuCodeset m;
  if (opt && parse(opt->chars(), m) == 0) {
    current = m;
    return;
  }
  static const ZuCodeset fromEnvironment = fromLocale();
  current = fromEnvironment;
}

int ZuEncoding::parse(const char *name, ZuCodeset &out) {
  if (!name) return -1;
  // Asked before every line: the first letter picks the one name to try.
  const bool u = name[0] == 'u' || name[0] == 'U';
  if (!u && strcasecmp(name, "sjis") == 0) {
    out = ZuCodeset::sjis;
    return 0;
  }
  if (u && (strcasecmp(name, "utf8") == 0 || strcasecmp(name, "utf-8") == 0)) {
    out = ZuCodeset::utf8;
    return 0;
  }
  return -1;
}

int ZuEncoding::boundedLength(const char *s) {
  int n = 0;
  while (n < 4 && s[n]) ++n;
  return n;
}

int ZuEncoding::decodeUtf8(const char *s, int n, char32_t &cp) {
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  if (n < 1) return 0;
  const unsigned char c = u[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  int len;
  char32_t v;
  unsigned char lo = 0x80, hi = 0xBF;   // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;        // no overlong forms
    else if (c == 0xED) hi = 0x9F;   // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (n < len || u[1] < lo || u[1] > hi) return 0;
  v = v << 6 | (u[1] & 0x3F);
  for (int i = 2; i < len; ++i) {
    if (!continuation(u[i])) return 0;
    v = v << 6 | (u[i] & 0x3F);
  }
  cp = v;
  return len;
}

int ZuEncoding::encodeUtf8(char32_t cp, char *out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool ZuEncoding::startsMulti(int c) {
  c &= 0xFF;
  if (current == ZuCodeset::sjis) return sjisLead(static_cast<unsigned char>(c));
  return c >= 0xC2 && c <= 0xF4;
}

namespace {

// For each first byte of a UTF-8 sequence: its length (0: none starts
// there), and the range its second byte must lie in (no overlong forms, no
// surrogates, nothing above U+10FFFF), as decodeUtf8 checks.
struct Utf8Lead {
  unsigned char len[256] = {};
  unsigned char lo[256] = {};
  unsigned char hi[256] = {};
  constexpr Utf8Lead() {
    for (int c = 0xC2; c <= 0xF4; ++c) {
      len[c] = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      lo[c] = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      hi[c] = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    }
  }
};
constexpr Utf8Lead utf8Lead;

}  // namespace

int ZuEncoding::multiLen(const char *s, int n) {
  if (n < 2) return 1;
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  const unsigned char c = u[0];
  if (current == ZuCodeset::sjis) return sjisLead(c) && sjisTrail(u[1]) ? 2 : 1;
  // decodeUtf8's rules without building the code point: every stage walks
  // the text this way.
  const int len = utf8Lead.len[c];
  if (len == 0 || u[1] < utf8Lead.lo[c] || u[1] > utf8Lead.hi[c]) return 1;
  if (len == 2) return 2;
  if (n < len || !continuation(u[2])) return 1;
  return len == 3 || continuation(u[3]) ? len : 1;
}

int ZuEncoding::prevLen(const char *s, int pos) {
  if (pos <= 0) return 0;
  const auto *u = reinterpret_cast<const unsigned char *>(s);
  if (current == ZuCodeset::sjis) {
    if (!sjisTrail(u[pos - 1])) return 1;
    // A byte that is no lead byte ends a character; after the last one
    // before pos - 1 every byte is a lead byte, and they pair off from there.
    int start = pos - 1;
    while (start > 0 && sjisLead(u[start - 1])) --start;
    return (pos - 1 - start) % 2 ? 2 : 1;
  }
  // utf8: the sequence that ends at pos starts at most 3 bytes back, on a
  // byte that is not a continuation byte, and must cover exactly that span.
  int start = pos - 1;
  while (start > 0 && pos - start < 4 && continuation(u[start])) --start;
  char32_t cp;
  if (decodeUtf8(s + start, pos - start, cp) == pos - start) return pos - start;
  return 1;
}

int ZuEncoding::width(const char *s, int n) {
  const unsigned char c = static_cast<unsigned char>(*s);
  if (c < 0x20 || c == 0x7F) return -1;
  if (c < 0x80) return 1;
  if (current == ZuCodeset::sjis) return n >= 2 ? 2 : 1;
  char32_t cp = 0;
  if (decodeUtf8(s, n, cp) != n) return -1;
  if (cp < 0xA0) return -1;   // C1 controls
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  if (cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF) return 0;
  const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  return w < 0 ? 1 : (w > 2 ? 2 : w);
}

int ZuEncoding::textWidth(const char *s, int n, int badWidth) {
  int cols = 0;
  for (int i = 0; i < n;) {
    const int len = charLen(s + i, n - i);
    const int w = width(s + i, len);
    cols += w < 0 ? badWidth : w;
    i += len;
  }
  return cols;
}

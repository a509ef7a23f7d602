// The string splits, searches and filters. The first input byte picks the
// separator set and the start positions; the rest is the text.
#include <cstring>

#include "foundation/zuhash.h"
#include "fuzz/fuzz.h"

namespace {

const char *const sets[] = {"|", " ;", "&|<>", "\\/", "\"", "\x95\x5c", "%$", "\x82\xa0,", ""};

int noDigits(int c) { return c >= '0' && c <= '9' ? 0 : c; }
int shout(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

FUZZ_TARGET(strings) {
  if (size == 0) return;
  const uint8_t pick = data[0];
  const std::string s = fuzz::text(data + 1, size - 1);
  const ZuString str(s.c_str());
  const int len = str.length();
  const char *set = sets[pick % (sizeof sets / sizeof *sets)];

  // The word split, also peeling words off a string into itself.
  ZuString first, rest;
  str.splitTo(first, rest);
  FUZZ_CHECK(first.length() + rest.length() <= len);
  ZuString peel(str);
  for (int steps = 0; !peel.empty(); ++steps) {
    FUZZ_CHECK(steps <= len);
    const int before = peel.length();
    peel.splitTo(first, peel);
    FUZZ_CHECK(peel.length() < before);
  }

  // The separator split: first + separator + rest is the text again.
  const int sep = str.splitTo(first, rest, set);
  if (sep == 0) {
    FUZZ_CHECK(first == str && rest.empty());
  } else {
    FUZZ_CHECK(std::strchr(set, sep) != nullptr);
    FUZZ_CHECK(first.length() + 1 + rest.length() == len);
  }

  ZuVector words;
  const int n = str.splitTo(words);
  FUZZ_CHECK(n == words.size());

  // The searches, from starts inside and outside the text.
  const int starts[] = {0, pick % 7, len / 2, len, len + 3, -1};
  for (int start : starts) {
    const int at = str.findOf(set, start);
    FUZZ_CHECK(at == -1 || (at >= 0 && at < len && std::strchr(set, str.at(at))));
    const int last = str.findLastOf(set, start);
    FUZZ_CHECK((at == -1) == (last == -1));
    FUZZ_CHECK(last >= at);
  }
  (void)str.endsWith(set);
  (void)str.iendsWith(set);
  (void)str.endsWith(str.chars() + len / 2);
  (void)str.lastchar();
  (void)str.startsWith(set);
  (void)str.icompare(set);

  // The filters, on copies: the original must not change.
  ZuString a(str), b(str), c(str), d(str);
  a.filter(noDigits);
  b.filter(shout);
  c.slash2yen();
  c.yen2slash();
  d.dequote();
  d.trim();
  d.upcase();
  d.downcase();
  FUZZ_CHECK(str == s.c_str());
  FUZZ_CHECK(a.length() <= len && b.length() == len && d.length() <= len);

  // Editing at positions the fuzzer picks.
  ZuString e(str);
  e.insertAt(pick % (len + 1), set);
  e.chop(pick % (len + 2));
  e.chop();
  e.shift();
  e.unshift(static_cast<char>(pick));
  e.addValueOf(static_cast<int>(pick * 16777619u * static_cast<unsigned>(len + 1)));
  e.addValueOf(-2147483647 - 1);
  ZuString::Iter it(e);
  for (int steps = 0; !it.atEnd(); ++it, ++steps) FUZZ_CHECK(steps <= e.length());

  ZuStringIC ic(str);
  (void)ic.hashValue();
  (void)ic.compare(set);
}

// The colours of ls: the table, LS_COLORS as Linux writes it, and the colour
// of one entry.
#include <cstring>
#include <vector>

#include "commands/lsf.h"
#include "foundation/zuhash.h"

namespace {

struct ColorKey {
  const char *key;
  const char *standard;
  ZuString value;
};

// Reset from the defaults at the start of every run; with LS_COLORS set,
// from it alone (a kind it leaves out has no colour, as Linux's ls does it).
// Links have no default: without a colour of their own they look like what
// they lead to.
ColorKey colors[] = {
    {"fi", "\x1b[37;1m", {}}, {"di", "\x1b[32;1m", {}}, {"sy", "\x1b[31m", {}},
    {"hi", "\x1b[34m", {}},   {"ex", "\x1b[35;1m", {}}, {"ro", "\x1b[33;1m", {}},
    {"ln", "", {}},            {"or", "", {}},            {"ec", "\x1b[0m", {}},
};
enum { FI, DI, SY, HI, EX, RO, LN, OR, EC };

// Kinds that dircolors writes and this listing does not draw: accepted and
// left alone, so that a distribution's LS_COLORS works as it is.
const char *const undrawn[] = {"rs", "no", "lc", "rc", "mh", "pi", "so", "do", "bd", "cd",
                               "mi", "su", "sg", "ca", "tw", "ow", "st", "cl"};

// "*SUFFIX=VALUE": the suffix in lower case (ASCII) and its sequence.
struct SuffixColor {
  ZuString suffix;
  ZuString value;
};
std::vector<SuffixColor> suffixColors;

const ZuString noColor;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithLower(const ZuString &name, const ZuString &suffix) {
  const int n = suffix.length(), len = name.length();
  if (n > len) return false;
  const char *p = name.chars() + len - n;
  const char *s = suffix.chars();
  for (int i = 0; i < n; ++i)
    if (lower(p[i]) != s[i]) return false;
  return true;
}

}  // namespace

const ZuString &lsColor(const char *key) {
  for (const ColorKey &c : colors)
    if (std::strcmp(c.key, key) == 0) return c.value;
  return noColor;
}

const ZuString &lsEndColor() { return colors[EC].value; }

int loadLsColors(Writer &err) {
  for (ColorKey &c : colors) c.value = c.standard;
  suffixColors.clear();
  const char *env = getEnv("LS_COLORS");
  if (!env) return 0;
  for (ColorKey &c : colors)
    if (&c != &colors[EC]) c.value.erase();
  ZuString rest(env);
  rest.dequote();
  while (!rest.empty()) {
    ZuString item, after;
    rest.splitTo(item, after, ":");
    if (item.empty()) break;
    ZuString key, value;
    const bool hasEquals = item.findOf("=") >= 0;
    item.splitTo(key, value, "=");
    ZuString *target = nullptr;
    bool skip = false;
    if (hasEquals && !key.empty() && !value.empty()) {
      if (key.at(0) == '*' && key.length() > 1) {
        SuffixColor s;
        for (const char *p = key.chars() + 1; *p; ++p) s.suffix += lower(*p);
        suffixColors.push_back(s);
        target = &suffixColors.back().value;
      } else if (key.length() == 2) {
        for (ColorKey &c : colors)
          if (key == c.key) target = &c.value;
        for (const char *k : undrawn)
          if (key == k) skip = true;
      }
    }
    if (!target && !skip) {
      err << "LS_COLORS: syntax error " << key << '=' << value << '\n';
      return 1;
    }
    if (target) {
      *target = "\x1b[";
      *target << value << 'm';
    }
    rest = after;
  }
  return 0;
}

const ZuString &colorOf(const ZuFileStat &e, bool exec) {
  if (e.isLink()) {
    if (e.isDangling() && !colors[OR].value.empty()) return colors[OR].value;
    if (!colors[LN].value.empty()) return colors[LN].value;
    if (e.isDangling()) return noColor;
  }
  if (e.isDir()) return colors[DI].value;
  if (e.isHidden()) return colors[HI].value;
  if (e.isSystem()) return colors[SY].value;
  if (e.isReadOnly()) return colors[RO].value;
  if (exec) return colors[EX].value;
  // The last entry for a suffix wins, as later ones override earlier.
  for (auto it = suffixColors.rbegin(); it != suffixColors.rend(); ++it)
    if (endsWithLower(e.nameString(), it->suffix)) return it->value;
  return colors[FI].value;
}

const ZuString &colorOf(const ZuFileStat &e) { return colorOf(e, isExecutableEntry(e)); }

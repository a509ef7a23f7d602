// A notation for command text with spans in tests: each origin's text
// between a pair of brackets that no test text holds.
//   «value»  ‹argument›  ⟨captured⟩  ⟪single-quoted⟫  ⦃completed⦄
#pragma once

#include <cstring>
#include <string>

#include "foundation/commandtext.h"

namespace spans {

struct Bracket {
  Origin origin;
  const char *open, *close;
};

inline const Bracket brackets[] = {
    {Origin::Value, "«", "»"},
    {Origin::Argument, "‹", "›"},
    {Origin::Captured, "⟨", "⟩"},
    {Origin::SingleQuoted, "⟪", "⟫"},
    {Origin::Completed, "⦃", "⦄"},
};

// The text that the notation stands for.
inline CommandText parse(const std::string &s) {
  CommandText out;
  size_t i = 0;
  while (i < s.size()) {
    bool opened = false;
    for (const Bracket &b : brackets) {
      if (s.compare(i, std::strlen(b.open), b.open) != 0) continue;
      const size_t from = i + std::strlen(b.open);
      const size_t to = s.find(b.close, from);
      out.appendFrom(b.origin, s.data() + from, static_cast<int>(to - from));
      i = to + std::strlen(b.close);
      opened = true;
      break;
    }
    if (!opened) out.appendTyped(s[i++]);
  }
  return out;
}

// The text in the notation.
inline std::string show(const CommandText &t) {
  std::string out;
  int at = 0;
  for (const CommandText::Span &span : t.spans()) {
    out.append(t.chars() + at, span.begin - at);
    for (const Bracket &b : brackets)
      if (b.origin == span.origin) out += b.open;
    out.append(t.chars() + span.begin, span.end - span.begin);
    for (const Bracket &b : brackets)
      if (b.origin == span.origin) out += b.close;
    at = span.end;
  }
  out.append(t.chars() + at, t.length() - at);
  return out;
}

}  // namespace spans

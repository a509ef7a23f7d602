// Brace groups: a whole line (brace_expand) and one word (strfork). A word of
// k groups gives 2^k words or more, so inputs are kept short.
#include <cstring>

#include "exec/backquote.h"
#include "fuzz/fuzz.h"

FUZZ_TARGET(brace) {
  if (size > 64) return;
  const std::string s = fuzz::text(data, size);
  ZuString line(s.c_str());
  brace_expand(line);

  ZuString out;
  const int r = strfork(s.c_str(), out);
  if (r == 0 || r == -1 || r == 1) FUZZ_CHECK(out == s.c_str());
  if (!std::strchr(s.c_str(), '{')) FUZZ_CHECK(r == 0);
  // Feeding the result back in: the groups are gone, or still unbalanced.
  ZuString twice(line);
  if (twice.length() <= 64) brace_expand(twice);
}

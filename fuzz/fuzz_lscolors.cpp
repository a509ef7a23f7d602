// LS_COLORS parsing: the input is the variable's value.
#include <cstdlib>
#include <string>

#include "commands/lsf.h"
#include "exec/shell4.h"
#include "fuzz/fuzz.h"

FUZZ_TARGET(lscolors) {
  const char *const old = std::getenv("LS_COLORS");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells a set
  // variable from an unset one.
  const std::string saved = old ? old : "";
  const std::string value = fuzz::text(data, size);
  setenv("LS_COLORS", value.c_str(), 1);
  NullWriter err;
  const int r = loadLsColors(err);
  FUZZ_CHECK(r == 0 || r == 1);
  for (const char *key : {"fi", "di", "ln", "ex", "ec", "no", "xx", ""}) {
    const ZuString &c = lsColor(key);
    FUZZ_CHECK(c.empty() || c.startsWith("\x1b["));
  }
  if (old) setenv("LS_COLORS", saved.c_str(), 1);
  else unsetenv("LS_COLORS");
  // Loads again after the variable is restored, so colours from this input don't carry over into
  // the next run.
  loadLsColors(err);
}

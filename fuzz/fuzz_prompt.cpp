// Prompt templates with their "$" escapes, at a time the input picks, and
// the column count of the result.
#include <ctime>

#include "fuzz/fuzz.h"
#include "shell/dosshell.h"

FUZZ_TARGET(prompt) {
  if (size < 3) return;
  std::tm now{};
  now.tm_year = data[0] * 2;   // 1900 to 2410
  now.tm_mon = data[1] % 12;
  now.tm_mday = 1 + data[1] % 31;
  now.tm_wday = data[2] % 7;
  now.tm_hour = data[2] % 24;
  now.tm_min = data[0] % 60;
  now.tm_sec = data[1] % 61;
  const ZuString tmpl(fuzz::text(data + 3, size - 3).c_str());
  ZuString out;
  DosShell::expandPrompt(tmpl, out, now);
  const int cols = DosShell::promptColumns(out);
  FUZZ_CHECK(cols >= 0 && cols <= out.length());
  bool newline = false;
  const int room = DosShell::editRoom(cols, newline);
  FUZZ_CHECK(room > 0);
}

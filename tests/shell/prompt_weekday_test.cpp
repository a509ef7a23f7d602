// The weekday of "$D" in the text encoding.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "shell/dosshell.h"
#include "tests/foundation/textmode.h"

// Expands "$D" for one fixed date in each row's codeset and compares bytes: the weekday character
// takes two in sjis, three in utf8.
TEST(PromptWeekday, WrittenInTheTextEncoding) {
  const struct { ZuCodeset mode; int wday; const char *shown; } table[] = {
      {ZuCodeset::sjis, 2, "2024-03-05 (\x89\xce)"},
      {ZuCodeset::sjis, 6, "2024-03-05 (\x93\x79)"},   // the trail byte is a "y"
      {ZuCodeset::utf8, 0, "2024-03-05 (\xe6\x97\xa5)"},
      {ZuCodeset::utf8, 2, "2024-03-05 (\xe7\x81\xab)"},
      {ZuCodeset::utf8, 6, "2024-03-05 (\xe5\x9c\x9f)"},
  };
  for (const auto &row : table) {
    TextMode m(row.mode);
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    // 5 March 2024 is a Tuesday (2), so the rows with 0 and 6 pass only if the weekday comes from
    // tm_wday, not from the date.
    t.tm_wday = row.wday;
    ZuString out;
    DosShell::expandPrompt("$D", out, t);
    EXPECT_EQ(std::string(out.chars()), row.shown) << row.wday;
  }
}

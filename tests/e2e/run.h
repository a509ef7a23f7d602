// Running one case: a fresh directory, the case's files, tovdos with a clean
// environment and a time limit, and the comparison of what came out.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/casefile.h"

namespace e2e {

// <root>/work is the case directory (working directory and HOME), <root>/tmp
// the private TMP; the captured streams live in <root> beside them.
struct CaseDirs {
  std::string root, work, tmp;
};

struct RunResult {
  std::string out, err;
  int status = -1;            // exit status, -1 when killed by a signal
  int signal = 0;             // the signal that ended it, 0 if none
  bool timedOut = false;
  std::string error;          // the run could not be set up
};

// Makes the directories under the system's temp directory; -1 with a message.
int makeDirs(CaseDirs &d, std::string &error);
void removeDirs(const CaseDirs &d);

// The placeholders of a run of `c` in `d`.
Places placesFor(const Case &c, const CaseDirs &d);

// Creates the case's files, runs `program` and collects its output.
RunResult runCase(const Case &c, const std::string &program, const CaseDirs &d);

// Every difference between the result and the case's expectations, each a
// readable block of text; empty when the case passed.
std::vector<std::string> checkCase(const Case &c, const CaseDirs &d, const RunResult &r);

// The case run once, or once with each of its locales (LANG), each run in
// fresh directories: every difference, those of a locale's run marked
// "LANG=VALUE: ". With TOVDOS_E2E_KEEP set the directories stay, and those
// of a failed run are told on standard error.
std::vector<std::string> runEach(const Case &c, const std::string &program);

// Matches `actual` against `expected`, where {{ANY}} stands for any run of
// bytes without a line feed.
bool matches(const std::string &expected, const std::string &actual);

// Line diff of two texts with invisible characters made visible.
std::string diff(const std::string &expected, const std::string &actual);

// Control characters, backslash and bytes >= 0x7F as escapes.
std::string visible(const std::string &s);

}  // namespace e2e

// The inputs of the comparisons, generated into the bench's scratch directory.
#pragma once

#include <string>

namespace peers {

// The same work as a tovdos script in each encoding and a dash script. The
// printed text holds Japanese words, in UTF-8 for dash and tovdos's utf8
// mode and in Shift-JIS for its sjis mode.
struct Scripts {
  std::string utf8, sjis, dash;  // paths
};
// Files holding what the scripts must print (the tovdos scripts' paths with
// ".want" added): dash's and utf8's, and sjis's.
// Files, not strings: the driver's own memory would count in the peak of
// every program it forks.
struct Expected {
  std::string utf8, sjis;  // paths
};

// `lines` built-in command lines printing to standard output, with
// assignments, one-line ifs and variable references; the last line prints
// the last assignment, which shows that every line ran.
Expected makeInterpretScripts(const Scripts &to, int lines);

// A loop over `words` words whose body prints the word, then "done". With
// japanese every other word is the Japanese word and a number, else all are
// plain ASCII ("w0 w1 ...").
Expected makeLoopScripts(const Scripts &to, int words, bool japanese = true);

// A directory of `files` regular files with varied sizes and modification
// times (so that sorting by time is real work). -1 when it cannot be made.
int makeListingDir(const std::string &dir, int files);

// Sixteen two-way brace groups: "{a,b}{c,d}...".
std::string braceGroups(int groups);

// A directory of `files` empty files named n00000, n00001, ... -1 when it
// cannot be made.
int makeCompletionDir(const std::string &dir, int files);

// A history file of `entries` command lines, one a line (about 40 bytes
// each); its size in bytes.
long makeHistory(const std::string &path, int entries);

}  // namespace peers

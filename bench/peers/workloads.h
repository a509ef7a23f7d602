// The inputs of the comparisons, generated into the bench's scratch directory.
#pragma once

#include <string>

namespace peers {

// Scripts of `lines` built-in command lines: prints to the null device,
// assignments, one-line ifs and variable references, the same work for
// tovdos (-f) and for dash. Both end by printing one line to standard output,
// which is returned so the run can be checked.
std::string makeInterpretScripts(const std::string &tovdosScript, const std::string &dashScript,
                                 int lines);

// A loop over `words` words whose body prints the word to the null device,
// then one line ("done") to standard output.
void makeLoopScripts(const std::string &tovdosScript, const std::string &dashScript, int words);

// A directory of `files` regular files with varied sizes and modification
// times (so that sorting by time is real work). -1 when it cannot be made.
int makeListingDir(const std::string &dir, int files);

// Sixteen two-way brace groups: "{a,b}{c,d}...".
std::string braceGroups(int groups);

// A history file of `entries` command lines, one a line.
void makeHistory(const std::string &path, int entries);

}  // namespace peers

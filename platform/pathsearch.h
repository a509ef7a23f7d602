// Inside the host layer: programs found along the child's PATH, and the
// ones the own runner remembers, so that a script that runs a program on
// every line searches for it once.
#pragma once

#include <string>

namespace host {

// How a PATH is read. Sh: an empty element is the current directory, and a
// PATH holding "%" is not searched (sh reads it in a way of its own).
// Runtime: empty elements are passed over.
enum class PathRules { Sh, Runtime };

// A regular file that may be executed.
bool executableFile(const std::string &path);
// The first executable file named `name` (no "/") along the child's PATH.
bool searchPath(const std::string &name, PathRules rules, std::string &program);
// The same by the run-time's rules, remembered by name while the child's
// PATH stays the same, as sh remembers what it found. With `check` a
// remembered program must still be an executable file; without, the caller
// learns that from a failed start and calls forgetProgram.
bool findAlongPath(const std::string &name, bool check, std::string &program);
void forgetProgram(const std::string &name);

}  // namespace host

// Programs along PATH, searched for and remembered.
#include "platform/pathsearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <unordered_map>

#include "platform/host.h"

namespace host {

namespace {

// The default argument is evaluated anew on each call, so a PATH changed by the shell is seen at
// once.
std::string childPath(const char *path = std::getenv("PATH")) { return path ? hostPathList(path) : std::string(); }

// What the run-time's search found, along the PATH it was found along.
struct Found {
  std::string path;
  std::unordered_map<std::string, std::string> where;
};

Found &found() {
  static Found f;
  return f;
}

}  // namespace

bool executableFile(const std::string &path) {
  struct ::stat st;
  // Directories usually carry execute permission too, so access alone would accept them.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool searchPath(const std::string &name, PathRules rules, std::string &program) {
  const char *path = std::getenv("PATH");
  const std::string list = childPath(path);
  if (rules == PathRules::Sh && (!path || list.find('%') != std::string::npos)) return false;
  size_t start = 0;
  // The bound is inclusive so that an empty last element counts: with "/bin:" (size 5) start
  // reaches 5, and Sh rules then try "./name".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start || rules == PathRules::Sh) {
      std::string candidate = end > start ? list.substr(start, end - start) : std::string(".");
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (executableFile(candidate)) {
        program = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool findAlongPath(const std::string &name, bool check, std::string &program) {
  Found &f = found();
  const std::string path = childPath();
  // One changed element can alter which program comes first for a name, so a new PATH drops them
  // all.
  if (f.path != path) {
    f.where.clear();
    f.path = path;
  }
  const auto it = f.where.find(name);
  // A remembered program that fails the check falls through to a fresh search.
  if (it != f.where.end() && (!check || executableFile(it->second))) {
    program = it->second;
    return true;
  }
  if (!searchPath(name, PathRules::Runtime, program)) {
    // Failures are not remembered, and a stale entry must go or a later call without check would
    // return it.
    f.where.erase(name);
    return false;
  }
  f.where[name] = program;
  return true;
}

void forgetProgram(const std::string &name) { found().where.erase(name); }

}  // namespace host

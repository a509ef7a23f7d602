// The desktop: opening an object hands its host path and the setup string to
// $TOVDOS_OPEN, else to xdg-open. The opener runs detached in a session of
// its own, output discarded, reaped with the other background children; its
// failure is silent.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/pathsearch.h"

namespace host {

namespace {

void launchDetached(const std::string &program, const std::vector<std::string> &args) {
  std::vector<std::string> store(args);
  std::vector<char *> argv;
  for (auto &s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  ChildSetup setup;
  setup.nullAll = true;
  setup.session = true;
  const int pid = startProcess(program.c_str(), argv.data(), childEnvp(), setup);
  if (pid > 0) forgetChild(pid);
}

}  // namespace

void openObject(const char *setup, const char *dospath) {
  std::string path;
  if (!setup || !dospath || toHost(dospath, path) < 0) return;
  const char *opener = std::getenv("TOVDOS_OPEN");
  std::string program;
  if (opener && *opener) {
    program = opener;
    if (program.find('/') == std::string::npos && !searchPath(opener, PathRules::Runtime, program)) return;
    launchDetached(program, {opener, setup, path});
  } else if (searchPath("xdg-open", PathRules::Runtime, program)) {
    launchDetached(program, {"xdg-open", path});
  }
}

}  // namespace host

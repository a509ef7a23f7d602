// peer_bench: tovdos beside the shells and tools its users know (dash, bash,
// GNU ls). Each row runs tovdos and its peer on the same work, interleaved,
// several times, and prints the ratio of the medians with the row's target.
//
//   peer_bench [--tovdos PATH] [--runs N] [--timeout SEC] [--only WORD] [--keep] [--no-pin]
//
// A tovdos run that fails (non-zero status, anything on standard error, or
// output other than expected) is not timed: its row says why instead.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rows.h"

#ifndef TOVDOS_PATH
#define TOVDOS_PATH "tovdos"
#endif

using namespace peers;

namespace {

int usage(const char *prog) {
  std::fprintf(stderr,
               "usage: %s [--tovdos PATH] [--runs N] [--timeout SEC] [--only WORD] [--keep] [--no-pin]\n"
               "rows: startup interpret loop ls brace complete history programs\n",
               prog);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // A forked child starts with the driver's resident pages, and its ru_maxrss
  // remembers them; big buffers are therefore mapped and unmapped on their
  // own, so the driver stays small between runs.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024);
  std::string tovdos = TOVDOS_PATH, only;
  int runs = 7, timeout = 30;
  bool keep = false, pin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tovdos" && i + 1 < argc) tovdos = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--timeout" && i + 1 < argc) timeout = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--no-pin") pin = false;
    else return usage(argv[0]);
  }

  Setup s;
  std::error_code ec;
  s.tovdos = std::filesystem::absolute(tovdos, ec).string();
  if (::access(s.tovdos.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "peer_bench: %s: no such program\n", s.tovdos.c_str());
    return 1;
  }
  s.dash = findProgram("dash");
  s.bash = findProgram("bash");
  s.ls = findProgram("ls");
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovdos-bench.XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "peer_bench: cannot make a scratch directory: %s\n", std::strerror(errno));
    return 1;
  }
  s.dir = templ;
  s.env = cleanEnv(s.dir);
  if (!s.ls.empty()) run(s.cmd({s.ls, "--version"}, "lsversion"), 10);

  const std::vector<int> cpus = allowedCpus();
  const Bench bench(runs, timeout, pin ? cpus : std::vector<int>());
  Table table;
  const struct {
    const char *key;
    void (*rows)(const Setup &, const Bench &, Table &);
  } groups[] = {{"startup", startupRows}, {"interpret", interpretRows}, {"loop", loopRows},
                {"ls", listingRows},      {"brace", braceRow},          {"complete", completionRow},
                {"history", historyRows}, {"programs", programRows}};
  std::printf("tovdos beside its peers, tovdos / peer: median wall time of %d interleaved runs "
              "(%d for rows under 30 ms, %d over 5 s) after one warm-up; peak memory from "
              "wait4; %s\n",
              runs, runs * 3, std::min(runs, 3),
              pin ? ("each round on one of " + std::to_string(cpus.size()) +
                     " processors in turn, but for the programs rows")
                        .c_str()
                  : "not pinned");
  std::fflush(stdout);
  for (const auto &g : groups) {
    if (!only.empty() && only != g.key) continue;
    std::fprintf(stderr, "peer_bench: %s...\n", g.key);
    g.rows(s, bench, table);
  }
  std::printf("\n");
  table.print();
  std::printf("\n%d row(s) missed their target.%s\n", table.misses,
              keep ? (" Scratch directory kept: " + s.dir).c_str() : "");
  if (!keep) std::filesystem::remove_all(s.dir, ec);
  return 0;
}


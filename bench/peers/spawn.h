// Running one program and measuring it: wall time around fork..wait4 and the
// child's peak resident set from wait4's rusage.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace peers {

struct Command {
  std::vector<std::string> argv;  // argv[0] is an absolute path
  std::string cwd;                // where the program runs
  std::string in = "/dev/null";   // standard input
  std::string out;                // standard output, truncated first
  bool pipeOut = false;           // standard output is a pipe the driver drains; what came
                                  // through is written to `out` after the timing
  std::string err;                // standard error, truncated first
  std::vector<std::string> env;   // the whole environment, "NAME=value"
  int cpu = -1;                   // the one processor it runs on (-1: any the driver may use)
};

struct Sample {
  double ms = 0;        // wall time
  long maxrssKb = 0;    // ru_maxrss of the child
  double cpuMs = 0;     // the child's user and system time
  int status = 0;       // exit status, or 128 + signal
  bool timedOut = false;
  std::string failure;  // set when the program could not be started
};

// Runs the command to its end; a run longer than timeoutSec is killed.
Sample run(const Command &c, int timeoutSec);

// An interactive session in a pseudo-terminal of 80 x 24: starts the command
// (c.in is not used), waits for `ready` in its output, types `typed` and
// waits for its echo, then times from sending `key` to the moment `done`
// holds for the output that followed the key. That output goes to c.out,
// after the timing. The session is then killed; maxrssKb is its peak.
struct PtyScript {
  std::string ready, typed, key;
  std::function<bool(const std::string &)> done;
};
Sample runPty(const Command &c, const PtyScript &script, int timeoutSec);

// The processors the driver may run on.
std::vector<int> allowedCpus();

// Absolute path of a program found along PATH; empty when there is none.
std::string findProgram(const std::string &name);

// The driver's environment without the variables that would make a peer
// read start-up files, plus HOME and LC_ALL=C.
std::vector<std::string> cleanEnv(const std::string &home);

std::string readFile(const std::string &path);
bool writeFile(const std::string &path, const std::string &text);

}  // namespace peers

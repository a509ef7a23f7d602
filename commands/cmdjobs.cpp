// Job control commands: jobs, fg, bg.
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/jobs.h"
#include "shell/shell.h"

namespace {

// The job an argument names ("N", "%N", "%+", "%-"; none: the current
// one), or -1 after a message.
int namedJob(TovdosShell &shell, const char *name, const ZuString &args) {
  ZuString which, rest;
  args.splitTo(which, rest);
  TovdosShell::dequote(which);
  if (!host::jobControlOn()) {
    *shell.err() << name << ": no job control here.\n";
    return -1;
  }
  const int n = host::jobFind(which.chars());
  if (n < 0) {
    if (which.empty()) *shell.err() << name << ": no current job.\n";
    else *shell.err() << name << ": " << which << ": no such job.\n";
  }
  return n;
}

}  // namespace

int cmd_jobs(TovdosShell &shell, const ZuString &args) {
  ZuString flag, rest;
  args.splitTo(flag, rest);
  TovdosShell::dequote(flag);
  const bool pids = flag == "-l";
  if (!flag.empty() && !pids) {
    *shell.err() << "jobs: " << flag << ": unknown option; jobs [-l].\n";
    shell.fail();
    return 0;
  }
  for (const host::JobView &job : host::jobList()) writeJob(*shell.out(), job, pids);
  return 0;
}

// The job's line first, as other shells show it; the job's final status
// becomes the status, for errorlevel, && and ||.
int cmd_fg(TovdosShell &shell, const ZuString &args) {
  const int n = namedJob(shell, "fg", args);
  if (n < 0) {
    shell.fail();
    return 0;
  }
  std::string line;
  host::jobText(n, line);
  *shell.out() << line.c_str() << '\n';
  std::fflush(nullptr);
  const int status = host::jobForeground(n, line);
  if (status < 0) {
    *shell.err() << "fg: " << n << ": no such job.\n";
    shell.fail();
    return 0;
  }
  shell.setExitStatus(status);
  return 0;
}

int cmd_bg(TovdosShell &shell, const ZuString &args) {
  const int n = namedJob(shell, "bg", args);
  std::string line;
  if (n < 0 || host::jobBackground(n, line) != 0) {
    if (n >= 0) *shell.err() << "bg: " << n << ": no such job.\n";
    shell.fail();
    return 0;
  }
  *shell.out() << '[' << n << "]+ " << line.c_str() << " &\n";
  return 0;
}

// kill [-SIGNAL | -s SIGNAL] %N...: the signal (TERM) to each job; a stopped
// job is continued so that it can act on it. Only a line that names a job
// comes here; any other kill line runs the program kill.
int cmd_kill(TovdosShell &shell, const ZuString &args) {
  ZuVector words;
  args.splitTo(words);
  int sig = host::signalNumber("TERM");
  int k = 0;
  if (k < words.size() && words.str(k)->at(0) == '-') {
    ZuString name(words.str(k)->chars() + 1);
    if (name == "s" && k + 1 < words.size()) name = *words.str(++k);
    TovdosShell::dequote(name);
    sig = host::signalNumber(name.chars());
    if (sig < 0) {
      *shell.err() << "kill: " << name << ": no such signal.\n";
      shell.fail();
      return 0;
    }
    ++k;
  }
  bool failed = k >= words.size();
  if (failed) *shell.err() << "kill: which job? kill [-SIGNAL] %N...\n";
  for (; k < words.size(); ++k) {
    ZuString which(*words.str(k));
    TovdosShell::dequote(which);
    const int n = which.at(0) == '%' ? host::jobFind(which.chars()) : -1;
    if (n < 0 || host::jobSignal(n, sig) != 0) {
      *shell.err() << "kill: " << which << ": no such job.\n";
      failed = true;
    }
  }
  if (failed) shell.fail();
  return 0;
}

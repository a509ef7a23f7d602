// Job control: at a terminal the interactive shell has a process group of
// its own and owns the terminal; each pipeline it starts is a job in a
// process group of its own, given the terminal (and the modes it had) while
// it runs in the foreground. The table of jobs that are stopped or run in
// the background lives here, with the process ids and the terminal calls.
//
// Without a terminal nothing of this is on and children start and are
// waited for as before.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <memory>

#include "platform/host.h"
#include "platform/jobtable.h"
#include "platform/sigcatch.h"

namespace host {

namespace {

struct Process {
  pid_t pid;
  bool done = false;
  bool stopped = false;
  int status = 0;   // the wait status once done
};

struct Job {
  int number = 0;          // 0 until it enters the table
  pid_t pgid = 0;
  std::vector<Process> procs;   // in the order started; the last one's status is the job's
  JobState state = JobState::Running;
  int status = 0;          // the exit status (128 + N after or while stopped by signal N)
  std::string line;
  bool background = false;
  struct termios mode {};  // the job's own modes, saved when it stopped
  bool haveMode = false;
  unsigned long touched = 0;   // the newest is the current job "+", the one before "-"
  bool announceStart = false;
  bool announceChange = false;
};

bool on = false;
int ttyFd = -1;
pid_t shellGroup = 0;
pid_t startGroup = 0;      // the group the shell started in, given back at the end
unsigned long clock = 0;

std::vector<std::unique_ptr<Job>> &table() {
  static std::vector<std::unique_ptr<Job>> jobs;
  return jobs;
}

Job *building = nullptr;   // the job a JobScope is starting

Process *findProcess(Job &job, pid_t pid) {
  for (Process &p : job.procs)
    if (p.pid == pid) return &p;
  return nullptr;
}

bool allDone(const Job &job) {
  for (const Process &p : job.procs)
    if (!p.done) return false;
  return true;
}

// A change that waitpid reported for one process of the job.
void record(Job &job, pid_t pid, int status) {
  Process *p = findProcess(job, pid);
  if (!p) return;
  if (WIFSTOPPED(status)) {
    p->stopped = true;
    job.status = 128 + WSTOPSIG(status);
    return;
  }
  if (WIFCONTINUED(status)) {
    p->stopped = false;
    return;
  }
  p->done = true;
  p->stopped = false;
  p->status = status;
}

// The job's state from its processes: done when all are, else stopped when
// one is (Ctrl-Z stops the whole group at once).
void settle(Job &job) {
  const JobState before = job.state;
  bool stopped = false;
  for (const Process &p : job.procs) stopped = stopped || (!p.done && p.stopped);
  if (allDone(job)) {
    job.state = JobState::Done;
    job.status = job.procs.empty() ? 0 : exitStatus(job.procs.back().status);
  } else {
    job.state = stopped ? JobState::Stopped : JobState::Running;
  }
  if (job.state != before) {
    job.announceChange = true;
    if (job.state == JobState::Stopped) job.touched = ++clock;
  }
}

void enterTable(Job &job) {
  if (job.number) return;
  int n = 0;
  for (const auto &j : table()) n = j->number > n ? j->number : n;
  job.number = n + 1;
  job.touched = ++clock;
}

void takeTerminal() {
  if (ttyFd >= 0) ::tcsetpgrp(ttyFd, shellGroup);
}

// Waits for the foreground job until it ends or stops; the terminal comes
// back to the shell, with the shell's modes unless the job ended normally
// (what stty changes stays).
int waitForeground(Job &job, const struct termios *shellMode) {
  for (;;) {
    if (allDone(job)) break;
    int status = 0;
    const pid_t r = ::waitpid(-job.pgid, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      for (Process &p : job.procs) p.done = true;   // nothing left to wait for
      break;
    }
    // A program that reached for the terminal before it was given: give it
    // again and let it go on.
    if (WIFSTOPPED(status) && (WSTOPSIG(status) == SIGTTIN || WSTOPSIG(status) == SIGTTOU)) {
      ::tcsetpgrp(ttyFd, job.pgid);
      ::kill(-job.pgid, SIGCONT);
      continue;
    }
    record(job, r, status);
    if (WIFSTOPPED(status)) break;
  }
  // Stopped: the others of the group stop as well; the job is stopped.
  settle(job);
  job.announceChange = false;
  takeTerminal();
  if (job.state == JobState::Stopped) {
    job.haveMode = ::tcgetattr(ttyFd, &job.mode) == 0;
    enterTable(job);
    job.announceChange = true;   // "[N]+ Stopped  LINE" before the prompt
    // The terminal echoed ^Z where the program left its cursor: the notice
    // goes on a line of its own.
    if (::write(ttyFd, "\n", 1) < 0) {}
  }
  const bool normalEnd = job.state == JobState::Done && !job.procs.empty() && WIFEXITED(job.procs.back().status);
  if (shellMode && !normalEnd) ::tcsetattr(ttyFd, TCSADRAIN, shellMode);
  // A program that Ctrl-C ended stops the script or loop that started it.
  if (job.state == JobState::Done && !job.procs.empty() && WIFSIGNALED(job.procs.back().status) &&
      WTERMSIG(job.procs.back().status) == SIGINT)
    raiseInterrupt();
  return job.status;
}

void removeJob(const Job *job) {
  auto &jobs = table();
  for (auto it = jobs.begin(); it != jobs.end(); ++it) {
    if (it->get() != job) continue;
    jobs.erase(it);
    return;
  }
}

Job *byNumber(int number) {
  for (const auto &j : table())
    if (j->number == number) return j.get();
  return nullptr;
}

JobView view(const Job &job, char mark) {
  JobView v;
  v.number = job.number;
  v.mark = mark;
  for (const Process &p : job.procs) v.pids.push_back(p.pid);
  v.state = job.state;
  v.status = job.status;
  v.line = job.line;
  return v;
}

// "+" for the current job, "-" for the one before it, else " ".
char markOf(const Job &job) {
  unsigned long first = 0, second = 0;
  for (const auto &j : table()) {
    if (!j->number) continue;
    if (j->touched > first) {
      second = first;
      first = j->touched;
    } else if (j->touched > second) {
      second = j->touched;
    }
  }
  if (job.touched == first) return '+';
  if (job.touched == second) return '-';
  return ' ';
}

}  // namespace

bool jobControlStart() {
  if (on) return true;
  if (!::isatty(0)) return false;
  const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
  if (fd < 0) return false;
  // Started in the background of another shell: wait to be brought forward.
  for (;;) {
    const pid_t owner = ::tcgetpgrp(fd);
    if (owner < 0) {
      ::close(fd);
      return false;
    }
    if (owner == ::getpgrp()) break;
    ::kill(-::getpgrp(), SIGTTIN);
  }
  setSignal(SIGTSTP, SIG_IGN);
  setSignal(SIGTTIN, SIG_IGN);
  setSignal(SIGTTOU, SIG_IGN);
  startGroup = ::getpgrp();
  if (::getpid() != startGroup) ::setpgid(0, 0);   // a session leader already leads its group
  shellGroup = ::getpgrp();
  if (::tcsetpgrp(fd, shellGroup) != 0) {
    ::close(fd);
    return false;
  }
  ttyFd = fd;
  on = true;
  return true;
}

bool jobControlOn() { return on; }

// Safe in a signal handler: system calls only.
void jobControlEnd() {
  if (!on) return;
  if (startGroup != shellGroup) {
    ::setpgid(0, startGroup);
    ::tcsetpgrp(ttyFd, startGroup);
  }
}

JobScope::JobScope(const char *line, bool background) {
  if (!on || building) return;
  Job *job = new Job;
  job->line = line ? line : "";
  job->background = background;
  table().emplace_back(job);
  building = job;
  mine_ = true;
}

JobScope::~JobScope() {
  if (!mine_) return;
  Job *job = building;
  building = nullptr;
  if (job->procs.empty()) {
    removeJob(job);
    return;
  }
  if (job->background) {
    enterTable(*job);
    job->announceStart = true;
    return;
  }
  // A foreground job that ended is no job any more; one that stopped stays.
  if (job->state == JobState::Done) removeJob(job);
}

void jobPrepare(ChildSetup &setup) {
  if (!building || setup.session) return;
  setup.group = building->pgid;   // 0 for the first: a group of its own
  if (building->background) setup.nullIn = true;
}

void jobStarted(int pid) {
  if (!building) return;
  Job &job = *building;
  if (!job.pgid) job.pgid = pid;
  ::setpgid(pid, job.pgid);   // done in the child too; whoever is first wins the race
  job.procs.push_back({pid});
  if (!job.background && job.procs.size() == 1) ::tcsetpgrp(ttyFd, job.pgid);
}

bool jobOwns(int pid) {
  for (const auto &j : table())
    if (findProcess(*j, pid)) return true;
  return false;
}

bool jobWait(int pid, int &status) {
  if (!building || building->background || !findProcess(*building, pid)) return false;
  Job &job = *building;
  struct termios shellMode;
  const bool haveShellMode = ::tcgetattr(ttyFd, &shellMode) == 0;
  waitForeground(job, haveShellMode ? &shellMode : nullptr);
  const Process *p = findProcess(job, pid);
  status = p && p->done ? p->status : (job.status - 128) << 8 | 0x7f;   // a stopped wait status
  return true;
}

void jobsUpdate() {
  if (!on) return;
  const int e = errno;
  for (const auto &j : table()) {
    Job &job = *j;
    if (!job.number || job.state == JobState::Done) continue;
    for (Process &p : job.procs) {
      if (p.done) continue;
      int status = 0;
      const pid_t r = ::waitpid(p.pid, &status, WNOHANG | WUNTRACED | WCONTINUED);
      if (r == p.pid) record(job, p.pid, status);
      else if (r < 0 && errno == ECHILD) p.done = true;
    }
    settle(job);
  }
  errno = e;
}

std::vector<JobView> jobList() {
  jobsUpdate();
  std::vector<JobView> out;
  for (const auto &j : table())
    if (j->number) out.push_back(view(*j, markOf(*j)));
  // Told now: a done job leaves the table.
  for (auto &j : table())
    if (j->number) j->announceStart = j->announceChange = false;
  forgetDone();
  return out;
}

std::vector<JobView> jobNotices() {
  jobsUpdate();
  std::vector<JobView> out;
  for (const auto &j : table()) {
    Job &job = *j;
    if (!job.number) continue;
    if (job.announceStart) {
      JobView v = view(job, markOf(job));
      v.started = true;
      out.push_back(v);
    }
    if (job.announceChange && !(job.announceStart && job.state == JobState::Running))
      out.push_back(view(job, markOf(job)));
    job.announceStart = job.announceChange = false;
  }
  forgetDone();
  return out;
}

void forgetDone() {
  auto &jobs = table();
  for (size_t i = 0; i < jobs.size();) {
    if (jobs[i]->number && jobs[i]->state == JobState::Done && jobs[i].get() != building) {
      jobs.erase(jobs.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

int jobFind(const char *which) {
  const char *s = which ? which : "";
  if (*s == '%') ++s;
  int wanted = 0;   // 0: the current job, -1: the one before
  if (!*s || ((*s == '+' || *s == '%') && !s[1])) {
    wanted = 0;
  } else if (*s == '-' && !s[1]) {
    wanted = -1;
  } else {
    long n = 0;
    for (const char *p = s; *p; ++p) {
      if (*p < '0' || *p > '9' || n > 1000000) return -1;
      n = n * 10 + (*p - '0');
    }
    return n > 0 && byNumber(static_cast<int>(n)) ? static_cast<int>(n) : -1;
  }
  jobsUpdate();
  for (const auto &j : table())
    if (j->number && markOf(*j) == (wanted == 0 ? '+' : '-')) return j->number;
  return -1;
}

bool jobText(int number, std::string &line) {
  const Job *job = byNumber(number);
  if (job) line = job->line;
  return job != nullptr;
}

int jobForeground(int number, std::string &line) {
  Job *job = on ? byNumber(number) : nullptr;
  if (!job || job->state == JobState::Done) return -1;
  line = job->line;
  struct termios shellMode;
  const bool haveShellMode = ::tcgetattr(ttyFd, &shellMode) == 0;
  if (job->haveMode) ::tcsetattr(ttyFd, TCSADRAIN, &job->mode);
  job->background = false;
  ::tcsetpgrp(ttyFd, job->pgid);
  for (Process &p : job->procs) p.stopped = false;
  job->state = JobState::Running;
  ::kill(-job->pgid, SIGCONT);
  const int status = waitForeground(*job, haveShellMode ? &shellMode : nullptr);
  if (job->state == JobState::Done) removeJob(job);
  return status;
}

int jobBackground(int number, std::string &line) {
  Job *job = on ? byNumber(number) : nullptr;
  if (!job || job->state == JobState::Done) return -1;
  line = job->line;
  job->background = true;
  for (Process &p : job->procs) p.stopped = false;
  job->state = JobState::Running;
  job->touched = ++clock;
  ::kill(-job->pgid, SIGCONT);
  return 0;
}

int jobSignal(int number, int sig) {
  Job *job = on ? byNumber(number) : nullptr;
  if (!job || job->state == JobState::Done) return -1;
  if (::kill(-job->pgid, sig) != 0) return -1;
  // A stopped job must run to act on the signal.
  if (job->state == JobState::Stopped && sig != SIGCONT && sig != SIGSTOP && sig != SIGTSTP)
    ::kill(-job->pgid, SIGCONT);
  return 0;
}

int signalNumber(const char *name) {
  static const struct {
    const char *name;
    int number;
  } known[] = {{"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"KILL", SIGKILL},
               {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"TERM", SIGTERM}, {"CONT", SIGCONT},
               {"STOP", SIGSTOP}, {"TSTP", SIGTSTP}, {"ALRM", SIGALRM}, {"PIPE", SIGPIPE}};
  const char *n = name ? name : "";
  if (strncasecmp(n, "SIG", 3) == 0) n += 3;
  if (*n >= '0' && *n <= '9') {
    long v = 0;
    for (const char *p = n; *p; ++p) {
      if (*p < '0' || *p > '9' || v >= NSIG) return -1;
      v = v * 10 + (*p - '0');
    }
    return v > 0 && v < NSIG ? static_cast<int>(v) : -1;
  }
  for (const auto &k : known)
    if (strcasecmp(n, k.name) == 0) return k.number;
  return -1;
}

bool stoppedJobs() {
  jobsUpdate();
  for (const auto &j : table())
    if (j->number && j->state == JobState::Stopped) return true;
  return false;
}

// Safe in a signal handler: it reads the table and sends signals only.
void endJobs(bool hangup) {
  if (!on) return;
  for (const auto &j : table()) {
    const Job &job = *j;
    if (!job.number || job.state == JobState::Done || job.pgid <= 0) continue;
    if (job.state == JobState::Stopped || hangup) ::kill(-job.pgid, SIGHUP);
    if (job.state == JobState::Stopped) ::kill(-job.pgid, SIGCONT);
  }
}

}  // namespace host

/*
 * Runs a child on the slave side of a new pseudo-terminal and drives it from the master side. What
 * a test sends is written to the master, and pump appends whatever comes back to the raw log and
 * feeds the same bytes to the screen model. The waits loop over pump and a condition until a
 * steady-clock deadline. start has to come first, as it makes the directories, the descriptors and
 * the child that the rest works on. reap records the child's end once, and the exit accessors only
 * read that record. The free functions look processes up in /proc.
 */
#include "tests/pty/ptyharness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace ptyh {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, because poll takes a negative timeout as no limit at all. Fractions are cut off,
// so 0.9 ms left already counts as 0.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

// The program's path: as given when it holds a "/", else searched along PATH.
std::string findProgram(const std::string &name, const std::string &path) {
  // Returned unchecked: a wrong path shows up only when execve fails in the child. A relative one
  // is resolved there after the chdir, so from the session's working directory.
  if (name.find('/') != std::string::npos) return name;
  size_t start = 0;
  // For "/usr/bin:/bin" the rounds start at 0 and 9. After the last entry start is size + 1 = 14,
  // which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string tovdos() { return TOVDOS_BINARY; }

namespace {

// Each process of /proc: its directory, state and parent.
template <typename Fn>
bool eachProcess(Fn fn) {
  // The result tells a /proc that cannot be opened from one in which nothing matched.
  DIR *d = opendir("/proc");
  if (!d) return false;
  while (dirent *e = readdir(d)) {
    const std::string dir = std::string("/proc/") + e->d_name;
    std::ifstream in(dir + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may itself hold blanks and ")", so the search is for the last one:
    // "7 (a) b) S 1" gives state S and parent 1. Entries without such a line, or whose process has
    // just ended, are skipped.
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) != 2) continue;
    fn(dir, state, ppid);
  }
  closedir(d);
  return true;
}

// The whole of a /proc file, or what was read before the process went away
// (a stream would throw on the failed read).
std::string procFile(const std::string &path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened gives the same "" as an empty one, so callers cannot tell the two
  // apart.
  if (fd < 0) return text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

// Looks at direct children only. A zombie is left out, since it has ended and merely waits to be
// collected.
int runningChildren(pid_t pid, const std::string &command) {
  int n = 0;
  eachProcess([&](const std::string &dir, char state, int ppid) {
    if (ppid != pid || state == 'Z') return;
    // The kernel ends each word with a NUL: "ls\0-l\0" becomes "ls -l ", in which the command "ls
    // -l" is found. An empty command is found at position 0 of every line, even an empty one.
    std::string line = procFile(dir + "/cmdline");
    for (char &c : line)
      if (c == '\0') c = ' ';
    if (line.find(command) != std::string::npos) ++n;
  });
  return n;
}

std::string statField(pid_t pid, int n) {
  const std::string stat = procFile("/proc/" + std::to_string(pid) + "/stat");
  // Counting starts behind the last ")", since blanks in the name would shift the fields. For "7
  // (cat) S 1", field 4 is "1".
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return "";
  // The fields after the name start at 3.
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  for (int i = 3; fields >> field; ++i)
    if (i == n) return field;
  return "";
}

// Adds user time (field 14) and system time (field 15). They come from two separate reads, so the
// process may go away in between; one missing value makes the whole result -1.
long cpuTicks(pid_t pid) {
  const std::string utime = statField(pid, 14), stime = statField(pid, 15);
  return utime.empty() || stime.empty() ? -1 : std::atol(utime.c_str()) + std::atol(stime.c_str());
}

// Keeps 0, no zombies, apart from -1, nothing could be read, so that a test for 0 does not pass by
// accident.
int zombieChildren(pid_t pid) {
  int n = 0;
  const bool read = eachProcess([&](const std::string &, char state, int ppid) {
    if (ppid == pid && state == 'Z') ++n;
  });
  return read ? n : -1;
}

PtySession::PtySession() = default;

PtySession::~PtySession() {
  // The child's group exists only once it has run login_tty, so the second kill reaches a child
  // that has not got that far. A child already collected is not signalled, as its pid may belong
  // to another process by now.
  if (pid_ > 0 && !exited_) {
    ::kill(-pid_, SIGKILL);               // the child leads its own session and group
    ::kill(pid_, SIGKILL);
    // Blocks until the child is collected, so that no zombie stays behind and the child is gone
    // before its directory is removed.
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (pidfd_ >= 0) ::close(pidfd_);
  if (!root_.empty()) {
    // The error_code form keeps a failed removal from throwing out of the destructor. A directory
    // given in Options::cwd lies outside root_ and stays.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

testing::AssertionResult PtySession::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel's size is set first. When that fails the screen keeps its old size, and the two
  // still agree.
  if (master_ < 0 || ::ioctl(master_, TIOCSWINSZ, &ws) != 0)
    return testing::AssertionFailure() << "TIOCSWINSZ: " << std::strerror(errno);
  screen_.resize(rows, cols);
  return testing::AssertionSuccess();
}

testing::AssertionResult PtySession::start(const std::vector<std::string> &argv, const Options &opt) {
  // pid_ keeps its value after the child has ended, so a session runs one child at most.
  if (pid_ > 0) return testing::AssertionFailure() << "session already started";
  if (argv.empty()) return testing::AssertionFailure() << "no program to start";

  std::error_code ec;
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer of our own.
  std::string tmpl = (fs::temp_directory_path(ec) / "ptyh-XXXXXX").string();
  if (ec || ::mkdtemp(tmpl.data()) == nullptr)
    return testing::AssertionFailure() << "cannot make a temporary directory: " << std::strerror(errno);
  // Symbolic links are resolved so that dir() is the same path the child's pwd prints.
  root_ = fs::canonical(tmpl, ec).string();
  work_ = opt.cwd.empty() ? root_ + "/work" : opt.cwd;
  tmp_ = root_ + "/tmp";
  fs::create_directories(work_, ec);
  fs::create_directories(tmp_, ec);

  // A map holds each name once, so entries of opt.env replace these defaults and a later entry
  // wins over an earlier one. The split is at the first "=": "A=b=c" sets A to "b=c".
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", work_}, {"TMP", tmp_}, {"TMPDIR", tmp_},
      {"TERM", "xterm"},         {"LANG", "C"},   {"TZ", "UTC"}};
  for (const std::string &e : opt.env) {
    if (!e.empty() && e[0] == '-') env.erase(e.substr(1));
    else if (const size_t eq = e.find('='); eq != std::string::npos) env[e.substr(0, eq)] = e.substr(eq + 1);
    else return testing::AssertionFailure() << "bad environment entry \"" << e << "\"";
  }
  // The screen reads UTF-8 when the locale the program gets names it.
  std::string locale;
  // The first name with a value decides, in the order the C library uses. LC_ALL=C with
  // LANG=en_US.UTF-8 therefore gives a screen of single bytes.
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (env.count(name) && !env[name].empty()) {
      locale = env[name];
      break;
    }
  }
  // Lower case lets one comparison cover both "C.UTF-8" and "C.utf8".
  for (char &c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  screen_ = Screen(opt.rows, opt.cols, locale.find(".utf-8") != std::string::npos || locale.find(".utf8") != std::string::npos);
  // Searches the PATH the child will get, not the test's own. Doing it before the fork makes a
  // missing program a failure of start instead of an exit status.
  const std::string program = findProgram(argv[0], env.count("PATH") ? env["PATH"] : "");
  if (program.empty()) return testing::AssertionFailure() << argv[0] << ": not found";

  // The size is taken from the screen, which raises anything below 1 to 1, so that the terminal
  // and the model start out equal.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(screen_.rows());
  ws.ws_col = static_cast<unsigned short>(screen_.cols());
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    return testing::AssertionFailure() << "openpty: " << std::strerror(errno);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave, &initial_);          // before the child can change anything

  std::vector<std::string> envStrings;
  for (const auto &[k, v] : env) envStrings.push_back(k + "=" + v);
  // These arrays point into argv and envStrings, which must not change until execve. envStrings is
  // filled completely first, because growing it would move its strings.
  std::vector<char *> args, envp;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (std::string &e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (pid_ == 0) {
    ::close(master_);
    // login_tty makes the child leader of a new session with the slave as its controlling terminal
    // and as descriptors 0 to 2. The child leaves by _exit so that it does not run the test
    // process's exit handlers or flush its copied buffers.
    if (::login_tty(slave) != 0 || ::chdir(work_.c_str()) != 0) ::_exit(126);
    // A blocked signal stays blocked and an ignored one stays ignored across execve. Both are
    // reset, so the program does not depend on how the tests were started.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; s++) ::signal(s, SIG_DFL);
    ::closefrom(3);
    ::execve(program.c_str(), args.data(), envp.data());
    // Reached only when execve fails. The message goes to the terminal, so a test finds it in the
    // output along with exit status 127.
    const std::string msg = program + ": " + std::strerror(errno) + "\r\n";
    (void)!::write(2, msg.data(), msg.size());
    ::_exit(127);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The pidfd becomes readable when the child ends, which lets waitExit sleep on it. If the call
  // fails it stays -1, and waitExit looks at short intervals instead.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
  return testing::AssertionSuccess();
}

// Waits once for input, then reads until the non-blocking master has no more. False can mean a
// timeout, an interrupted poll or the end of output, so callers look at eof_ to tell. When the end
// follows data in the same call, the result is true and eof_ is set as well.
bool PtySession::pump(int timeoutMs) {
  if (master_ < 0 || eof_) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  bool got = false;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      log_.append(buf, static_cast<size_t>(n));
      screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
      got = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || errno != EAGAIN) eof_ = true;  // EIO: every slave descriptor is closed
      return got;
    }
  }
}

testing::AssertionResult PtySession::send(std::string_view bytes, int timeoutMs) {
  if (master_ < 0) return testing::AssertionFailure() << "the terminal is closed";
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!bytes.empty()) {
    // Input is watched too, except after the end of output, when there is nothing more to read.
    pollfd p{master_, static_cast<short>(POLLOUT | (eof_ ? 0 : POLLIN)), 0};
    const int left = msLeft(deadline);
    if (::poll(&p, 1, left) <= 0 || left == 0)
      return testing::AssertionFailure() << "could not send \"" << visible(bytes) << "\" within "
                                         << timeoutMs << " ms\n" << describe();
    if (p.revents & POLLIN) pump(0);       // a child blocked on writing may need us to read
    if (p.revents & POLLOUT) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      // The terminal may take only a part: if 4 of 10 bytes go out, the other 6 are offered in the
      // next round.
      if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        return testing::AssertionFailure() << "write to the terminal: " << std::strerror(errno);
    } else if (p.revents & (POLLERR | POLLHUP)) {
      return testing::AssertionFailure() << "the terminal hung up\n" << describe();
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult PtySession::waitUntil(const std::function<bool()> &done, std::string_view what,
                                               int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Tested before the end of output and the deadline, so a condition met by the very last bytes
    // still counts, and one that already holds returns without reading. done runs again after
    // every slice and should be cheap and without side effects.
    if (done()) return testing::AssertionSuccess();
    if (eof_ || master_ < 0)
      return testing::AssertionFailure() << "output ended while waiting for " << what << "\n" << describe();
    const int left = msLeft(deadline);
    if (left == 0)
      return testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for " << what
                                         << "\n" << describe();
    // In slices: a condition that no output announces (a terminal mode, a
    // child process) is seen soon after it holds.
    pump(std::min(left, 20));
  }
}

// Sees only what is on the screen now: text that has scrolled off is not found, while text left
// from earlier matches at once.
testing::AssertionResult PtySession::waitForText(std::string_view text, int timeoutMs) {
  return waitUntil([&] { return screen_.contains(text); },
                   "the screen to show \"" + visible(text) + "\"", timeoutMs);
}

// Searches the whole log from the offset again each time, so a text split over two reads is still
// found.
testing::AssertionResult PtySession::waitForOutput(std::string_view text, size_t from, int timeoutMs) {
  return waitUntil([&] { return log_.find(text, std::min(from, log_.size())) != std::string::npos; },
                   "output \"" + visible(text) + "\" after byte " + std::to_string(from), timeoutMs);
}

// Has a loop of its own because the end of output does not end this wait, only the child's exit
// does. Modes are tested before the exit, so a child that set raw mode and then ended still
// succeeds. After the end of output pump returns at once, and the empty poll takes its place as
// the pause.
testing::AssertionResult PtySession::waitForRawMode(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    struct termios t {};
    if (testing::AssertionResult r = termios(t); !r) return r;
    if (!(t.c_lflag & (ICANON | ECHO))) return testing::AssertionSuccess();
    reap(false);
    if (exited_) return testing::AssertionFailure() << "the child exited before raw mode\n" << describe();
    const int left = msLeft(deadline);
    if (left == 0)
      return testing::AssertionFailure() << "the terminal was not in raw mode within " << timeoutMs
                                         << " ms\n" << describe();
    // Modes change without a sign on the master: look again every few milliseconds.
    if (!pump(std::min(left, 5)) && eof_) ::poll(nullptr, 0, std::min(left, 5));
  }
}

// Every arrival starts the quiet time afresh: with 100 ms, output at 0, 60 and 120 ms ends the
// loop at about 220.
void PtySession::settle(int quietMs) {
  while (pump(quietMs)) {
  }
}

// Escape sequences are made visible, so a failure message does not act on the terminal it is
// printed to. Of 1000 bytes the last 400 are shown, from offset 600.
std::string PtySession::describe() const {
  const size_t tail = 400;
  const std::string last = log_.size() > tail ? log_.substr(log_.size() - tail) : log_;
  return screen_.dump() + "last output (" + std::to_string(log_.size()) + " bytes in all): \"" +
         visible(last) + "\"";
}

testing::AssertionResult PtySession::signal(int sig) {
  // Signals the child alone, not its group. Once the child is collected its pid may be reused,
  // hence the refusal.
  if (pid_ <= 0 || exited_) return testing::AssertionFailure() << "no child to signal";
  if (::kill(pid_, sig) != 0) return testing::AssertionFailure() << "kill: " << std::strerror(errno);
  return testing::AssertionSuccess();
}

// With eof_ set, a wait for output whose condition does not hold fails at once. waitExit still
// works, as it can follow the child without the master.
void PtySession::hangup() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  eof_ = true;
}

// The one place that collects the child. A status can be fetched only once, so exited_ guards
// against a second call and marks wstatus_ as valid. With WNOHANG a result of 0 means still
// running and changes nothing.
void PtySession::reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  pid_t r;
  do r = ::waitpid(pid_, &wstatus_, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) exited_ = true;
}

// Reads output while it waits, because a child blocked on a full terminal would not come to its
// end. A background process may hold the slave open after that, so the final draining takes 1000
// ms at most and the wait succeeds all the same.
testing::AssertionResult PtySession::waitExit(int timeoutMs) {
  if (pid_ <= 0) return testing::AssertionFailure() << "no child started";
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exited_) {
    const int left = msLeft(deadline);
    if (left == 0)
      return testing::AssertionFailure() << "the child did not exit within " << timeoutMs << " ms\n"
                                         << describe();
    // poll skips negative descriptors, which takes out a missing pidfd and a master that has
    // ended. The latter would otherwise report its hangup in every round and keep the loop
    // spinning.
    pollfd p[2] = {{pidfd_, POLLIN, 0}, {eof_ ? -1 : master_, POLLIN, 0}};
    // Without a pidfd, look again every few milliseconds.
    ::poll(p, 2, pidfd_ >= 0 ? left : std::min(left, 5));
    // Any event counts, not just POLLIN: on a bare hangup pump has to run to set eof_.
    if (p[1].revents) pump(0);
    reap(false);
  }
  // The rest of its output: the terminal reports EOF once all of it is read.
  const auto drainEnd = std::min(deadline, Clock::now() + std::chrono::milliseconds(1000));
  while (!eof_ && msLeft(drainEnd) > 0) pump(msLeft(drainEnd));
  return testing::AssertionSuccess();
}

// Gives -1 while the child has not been collected, too. From a child that never became the
// program, 126 means no terminal or directory and 127 a failed execve.
int PtySession::exitCode() const { return exited_ && WIFEXITED(wstatus_) ? WEXITSTATUS(wstatus_) : -1; }

int PtySession::exitSignal() const { return exited_ && WIFSIGNALED(wstatus_) ? WTERMSIG(wstatus_) : 0; }

testing::AssertionResult PtySession::termios(struct termios &t) const {
  if (master_ < 0) return testing::AssertionFailure() << "the terminal is closed";
  // On Linux the master reports the slave's modes, also after the child is gone.
  if (::tcgetattr(master_, &t) != 0) return testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
  return testing::AssertionSuccess();
}

testing::AssertionResult PtySession::terminalRestored() const {
  struct termios now {};
  if (testing::AssertionResult r = termios(now); !r) return r;
  // A pointer to member lets one table cover flags of the local, input and output modes.
  struct Flag { const char *name; tcflag_t termios::*field; tcflag_t bit; };
  static const Flag flags[] = {
      {"ECHO", &termios::c_lflag, ECHO},   {"ICANON", &termios::c_lflag, ICANON},
      {"ISIG", &termios::c_lflag, ISIG},   {"IEXTEN", &termios::c_lflag, IEXTEN},
      {"ICRNL", &termios::c_iflag, ICRNL}, {"OPOST", &termios::c_oflag, OPOST},
      {"ONLCR", &termios::c_oflag, ONLCR},
  };
  // Collects every difference rather than stopping at the first, for example " ECHO off ICANON
  // off". Each bit is compared with the modes saved before the fork.
  std::string wrong;
  for (const Flag &f : flags)
    if ((now.*f.field & f.bit) != (initial_.*f.field & f.bit))
      wrong += std::string(" ") + f.name + ((now.*f.field & f.bit) ? " on" : " off");
  if (!wrong.empty()) return testing::AssertionFailure() << "terminal modes not restored:" << wrong;
  return testing::AssertionSuccess();
}

}  // namespace ptyh

/*
 * Runs a test case as a child process and compares what it did with what the case expects. runEach
 * drives it, once or once for each locale: makeDirs, runCase, checkCase, then removeDirs, which
 * must come last because checkCase still reads the work directory. runCase writes the case's
 * files, forks, waits with a time limit and kills the process group. The child's streams are plain
 * files beside the work directory, so no full pipe can block it and they never mix with the case's
 * own files. Inputs and expectations have their placeholders expanded from the same Places, and
 * failures are collected as texts instead of stopping at the first.
 */
#include "tests/e2e/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

namespace {

using Env = std::map<std::string, std::string>;

// The default environment, the case's changes over it, placeholders expanded.
Env buildEnv(const Case &c, const CaseDirs &d) {
  // The child gets these variables and the case's own, nothing from the caller's environment.
  Env env = {{"PATH", "/usr/bin:/bin"}, {"HOME", d.work}, {"TMP", d.tmp},
             {"TMPDIR", d.tmp},         {"TZ", "UTC"},    {"LANG", "C"}};
  // Filled in by hand, since placesFor itself calls buildEnv. In a variable's value {{HOME}}
  // therefore means the work directory, even when the case sets HOME.
  Places p;
  p.casedir = d.work;
  p.home = d.work;
  p.tmp = d.tmp;
  for (const auto &[name, value] : c.env) {
    if (value) env[name] = expand(*value, p);
    else env.erase(name);
  }
  return env;
}

// A missing file and an empty one both give ""; ok tells them apart.
std::string readFile(const std::string &path, bool &ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the file as 0600 and sets the wanted mode at the end, so that a read-only file can be
// filled. fchmod, unlike the mode given to open, is not narrowed by the umask.
int writeFile(const std::string &path, const std::string &content, int mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < content.size()) {
    // write may take only part of the data, so the loop goes on from what is done.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { ::close(fd); return -1; }
    done += static_cast<size_t>(n);
  }
  const int rc = ::fchmod(fd, static_cast<mode_t>(mode));
  return ::close(fd) == 0 && rc == 0 ? 0 : -1;
}

// Creates the entries in the order of the list and stops at the first that fails. A directory, a
// link (known by its non-empty target) and a file each take a branch of their own.
int makeFiles(const Case &c, const CaseDirs &d, const Places &p, std::string &error) {
  for (const FileSpec &f : c.files) {
    const fs::path target = fs::path(d.work) / f.path;
    std::error_code ec;
    // Missing parents are made as well; a directory that already exists is no error.
    fs::create_directories(f.isDir ? target : target.parent_path(), ec);
    int rc = ec ? -1 : 0;
    if (rc == 0 && f.isDir) rc = ::chmod(target.c_str(), static_cast<mode_t>(f.mode));
    else if (rc == 0 && !f.linkTarget.empty())
      rc = ::symlink(expand(f.linkTarget, p).c_str(), target.c_str());
    else if (rc == 0) rc = writeFile(target, expand(f.content, p), f.mode);
    if (rc != 0) {
      // ec is set only by the directory step; the other steps leave their reason in errno.
      error = "cannot create " + f.path + ": " + (ec ? ec.message() : std::strerror(errno));
      return -1;
    }
  }
  return 0;
}

// Gives a descriptor that polls readable once the process has ended, or -1 where the kernel has no
// such call.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits at most `seconds` for `pid` to end; true when it has. The child is
// left unreaped, so that its process group can still be killed safely.
bool waitFor(pid_t pid, int seconds) {
  const int pfd = pidfdOpen(pid);
  if (pfd >= 0) {
    pollfd p{pfd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, seconds * 1000);
    while (rc < 0 && errno == EINTR);
    ::close(pfd);
    // 0 means that the time ran out. A poll error falls through to the loop below.
    if (rc >= 0) return rc > 0;
  }
  // Kernels without pidfd: look again every few milliseconds.
  for (long waited = 0; waited <= seconds * 1000L; waited += 5) {
    // Cleared first, because with WNOHANG waitid also returns 0 while the child is still running,
    // and then si_pid stays 0. WNOWAIT is what leaves the child unreaped.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    ::poll(nullptr, 0, 5);
  }
  return false;
}

// The forked side of runCase: it ends in exec or _exit and never returns into the test program.
// args[0] is the name the program sees as its own.
[[noreturn]] void child(const std::string &program, const std::vector<std::string> &args,
                        const Env &env, const CaseDirs &d, bool hasStdin) {
  ::setpgid(0, 0);
  // Blocked and ignored signals survive an exec, so both are reset lest the case depend on how the
  // runner was started.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; s++) ::signal(s, SIG_DFL);
  // A runaway writer is stopped long before it fills the disk.
  const rlimit fsize{64L << 20, 64L << 20};
  ::setrlimit(RLIMIT_FSIZE, &fsize);

  // Without a stdin section the program meets the end of its input at once.
  const std::string in = hasStdin ? d.root + "/stdin" : "/dev/null";
  const int fin = ::open(in.c_str(), O_RDONLY);
  const int fout = ::open((d.root + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int ferr = ::open((d.root + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Status 126 means that the set-up failed, 127 further down that the exec did.
  if (fin < 0 || fout < 0 || ferr < 0 || ::dup2(fin, 0) < 0 || ::dup2(fout, 1) < 0 ||
      ::dup2(ferr, 2) < 0 || ::chdir(d.work.c_str()) != 0)
    ::_exit(126);
  ::closefrom(3);

  // TOVDOS_E2E_WRAPPER="valgrind -q ..." runs a checker in front of the
  // program; argv[0] is then the program's path.
  std::vector<std::string> wrapper;
  // Read from the runner's own environment, not from env. The value is split at white space
  // without regard to quotes.
  if (const char *w = std::getenv("TOVDOS_E2E_WRAPPER")) {
    std::istringstream words(w);
    for (std::string word; words >> word;) wrapper.push_back(word);
    if (!wrapper.empty()) wrapper.push_back(program);
  }
  // These hold pointers into wrapper, args and envStrings, so none of those may change once its
  // pointers are taken.
  std::vector<char *> argv, envp;
  for (std::string &a : wrapper) argv.push_back(a.data());
  // Behind a wrapper args[0] is skipped, as the program's path already stands in its place:
  // "valgrind -q" with {name, -e, help} becomes valgrind -q PROGRAM -e help.
  for (size_t i = wrapper.empty() ? 0 : 1; i < args.size(); i++)
    argv.push_back(const_cast<char *>(args[i].c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  // All strings are added before the first pointer is taken, because growth of the vector would
  // move them.
  for (const auto &[k, v] : env) envStrings.push_back(k + "=" + v);
  for (std::string &e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (wrapper.empty()) ::execve(program.c_str(), argv.data(), envp.data());
  else ::execvpe(argv[0], argv.data(), envp.data());
  // Reached only when the exec failed. The message goes to the captured standard error.
  const std::string msg = "e2e: cannot run " + program + ": " + std::strerror(errno) + "\n";
  (void)!::write(2, msg.data(), msg.size());
  ::_exit(127);
}

// Each line keeps its newline, so "a\nb" gives "a\n" and "b", and a missing final newline counts
// as a difference. An empty text has no lines.
std::vector<std::string> splitLines(const std::string &s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find('\n', pos);
    end = end == std::string::npos ? s.size() : end + 1;
    lines.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// The newline is cut off before visible is called, which would otherwise print it as \x0a.
std::string showLine(const std::string &line) {
  if (!line.empty() && line.back() == '\n')
    return visible(line.substr(0, line.size() - 1)) + "$";
  return visible(line) + "   (no newline at end)";
}

// Finds pieces[k] and those after it in a from pos on, with a gap before each that holds no
// newline. The gap starts empty and grows; if the later pieces do not fit, the next position is
// tried. The last piece must also end where the text ends.
bool matchRest(const std::vector<std::string> &pieces, size_t k, const std::string &a, size_t pos) {
  const std::string &piece = pieces[k];
  const bool last = k + 1 == pieces.size();
  for (size_t q = pos;; q++) {
    if (last ? (q + piece.size() == a.size() && a.compare(q, piece.size(), piece) == 0)
             : (a.compare(q, piece.size(), piece) == 0 && matchRest(pieces, k + 1, a, q + piece.size())))
      return true;
    // Tested after the comparison, so a piece may begin at the newline itself though the gap
    // cannot pass it. For v{{ANY}}\n against "v1\n2\n" the piece "\n" is found at 2, but the text
    // ends at 5, so the match fails. The test also keeps q within the range compare accepts.
    if (q >= a.size() || a[q] == '\n') return false;
  }
}

std::string describeStatus(const RunResult &r) {
  if (r.signal) return "killed by signal " + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
  return std::to_string(r.status);
}

}  // namespace

int makeDirs(CaseDirs &d, std::string &error) {
  std::error_code ec;
  // mkdtemp replaces the X's in place, so tmpl then holds the real name.
  std::string tmpl = (fs::temp_directory_path(ec) / "tovdos-e2e-XXXXXX").string();
  if (ec || ::mkdtemp(tmpl.data()) == nullptr) {
    error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return -1;
  }
  // Symbolic links are resolved so that {{CASEDIR}} equals what the child prints as its current
  // directory. The result of realpath is allocated with malloc, hence the free.
  char *real = ::realpath(tmpl.c_str(), nullptr);
  d.root = real ? real : tmpl;
  std::free(real);
  d.work = d.root + "/work";
  d.tmp = d.root + "/tmp";
  if (::mkdir(d.work.c_str(), 0755) != 0 || ::mkdir(d.tmp.c_str(), 0700) != 0) {
    error = std::string("cannot make the case directories: ") + std::strerror(errno);
    return -1;
  }
  return 0;
}

// Does nothing when no root was made or when TOVDOS_E2E_KEEP is set. The walk visits a directory
// before entering it, so the added permissions come in time. Links are passed over, since changing
// their permissions would reach the target.
void removeDirs(const CaseDirs &d) {
  if (d.root.empty() || std::getenv("TOVDOS_E2E_KEEP")) return;
  std::error_code ec;
  // A case may leave a directory without write or search permission.
  for (auto it = fs::recursive_directory_iterator(d.root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(d.root, ec);
}

// HOME and the drives come from the final environment, so a case that changes them changes its
// placeholders too. If the case removes HOME, {{HOME}} expands to nothing.
Places placesFor(const Case &c, const CaseDirs &d) {
  const Env env = buildEnv(c, d);
  Places p;
  p.casedir = d.work;
  p.tmp = d.tmp;
  if (auto it = env.find("HOME"); it != env.end()) p.home = it->second;
  if (auto it = env.find("TOVDOS_DRIVES"); it != env.end()) p.drives = it->second;
  return p;
}

// A set-up that fails before the fork is reported in r.error; otherwise the status or signal and
// both outputs are filled in.
RunResult runCase(const Case &c, const std::string &program, const CaseDirs &d) {
  RunResult r;
  const Places p = placesFor(c, d);
  // Checked before the fork, so that a missing program is not mistaken for one that exits with
  // 127.
  if (::access(program.c_str(), X_OK) != 0) {
    r.error = "cannot run " + program + ": " + std::strerror(errno);
    return r;
  }
  if (makeFiles(c, d, p, r.error) != 0) return r;
  if (c.stdinText && writeFile(d.root + "/stdin", expand(*c.stdinText, p), 0600) != 0) {
    r.error = "cannot write the standard input file";
    return r;
  }
  std::vector<std::string> args{expand(c.argv0, p)};
  for (const std::string &a : c.args) args.push_back(expand(a, p));
  const Env env = buildEnv(c, d);

  const pid_t pid = ::fork();
  if (pid < 0) {
    r.error = std::string("fork: ") + std::strerror(errno);
    return r;
  }
  if (pid == 0) child(program, args, env, d, c.stdinText.has_value());
  ::setpgid(pid, pid);  // also here, so that the kill below never misses the group

  // The order matters: wait without reaping, kill the group, then reap. Until it is reaped the
  // child keeps its process id, so the kill cannot hit an unrelated group.
  r.timedOut = !waitFor(pid, c.timeoutSec);
  ::kill(-pid, SIGKILL);  // on a time-out, and whatever it left running in its group
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);

  bool ok1, ok2;
  r.out = readFile(d.root + "/stdout", ok1);
  r.err = readFile(d.root + "/stderr", ok2);
  // The child creates both files before it starts the program, so one that cannot be read means
  // the run never got going.
  if (!ok1 || !ok2) r.error = "cannot read the captured output";
  return r;
}

// A run that could not be made, or that timed out, gives one failure and no further comparison.
// Otherwise all the checks are made, in a fixed order that the runner's own tests rely on.
std::vector<std::string> checkCase(const Case &c, const CaseDirs &d, const RunResult &r) {
  std::vector<std::string> fails;
  if (!r.error.empty()) return {r.error};
  if (r.timedOut) {
    // Compared with an empty text, all the output so far appears as + lines.
    fails.push_back("timed out after " + std::to_string(c.timeoutSec) + " s and was killed\nstdout:\n" +
                    diff("", r.out) + "stderr:\n" + diff("", r.err));
    return fails;
  }
  const Places p = placesFor(c, d);
  if (r.signal || r.status != c.status)
    fails.push_back("exit status: expected " + std::to_string(c.status) + ", got " + describeStatus(r));
  const std::pair<const char *, const Expect *> streams[] = {{"stdout", &c.out}, {"stderr", &c.err}};
  for (const auto &[name, e] : streams) {
    // The address of the expectation tells which stream it belongs to.
    const std::string &actual = e == &c.out ? r.out : r.err;
    const std::string want = expand(e->text, p);
    if (e->checked && !matches(want, actual))
      fails.push_back(std::string(name) + " differs:\n" + diff(want, actual));
  }
  for (const FileSpec &f : c.after) {
    bool ok;
    const std::string actual = readFile(d.work + "/" + f.path, ok);
    const std::string want = expand(f.content, p);
    if (!ok) fails.push_back("file " + f.path + " is missing afterwards");
    else if (!matches(want, actual)) fails.push_back("file " + f.path + " differs:\n" + diff(want, actual));
  }
  for (const std::string &a : c.absent) {
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as existing.
    if (::lstat((d.work + "/" + a).c_str(), &st) == 0)
      fails.push_back(a + " exists afterwards, but should not");
  }
  if (c.tmpEmpty) {
    std::string left;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(d.tmp, ec)) left += " " + e.path().filename().string();
    if (!left.empty()) fails.push_back("the temp dir is not empty afterwards:" + left);
  }
  return fails;
}

bool matches(const std::string &expected, const std::string &actual) {
  static const std::string any = "{{ANY}}";
  std::vector<std::string> pieces;
  size_t pos = 0;
  for (size_t hit; (hit = expected.find(any, pos)) != std::string::npos; pos = hit + any.size())
    pieces.push_back(expected.substr(pos, hit - pos));
  // The text after the last placeholder, possibly empty: "a{{ANY}}b" gives "a" and "b", "x{{ANY}}"
  // gives "x" and "".
  pieces.push_back(expected.substr(pos));
  if (pieces.size() == 1) return expected == actual;
  // The first piece has no gap before it and must stand at the very start.
  if (actual.compare(0, pieces[0].size(), pieces[0]) != 0) return false;
  return matchRest(pieces, 1, actual, pieces[0].size());
}

std::string visible(const std::string &s) {
  std::string out;
  static const char hexdigits[] = "0123456789abcdef";
  for (const char ch : s) {
    // Without the conversion, bytes from 0x80 up could be negative and give a wrong table index.
    // 0x1b splits into 1 and 11 and is shown as \x1b.
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '\t') out += "\\t";
    else if (ch == '\r') out += "\\r";
    else if (u < 0x20 || u >= 0x7f) {
      out += "\\x";
      out += hexdigits[u >> 4];
      out += hexdigits[u & 15];
    } else out += ch;
  }
  return out;
}

std::string diff(const std::string &expected, const std::string &actual) {
  const std::vector<std::string> a = splitLines(expected), b = splitLines(actual);
  std::string out = "  (- expected, + actual, $ marks a line end)\n";
  if (a.empty() && b.empty()) return out + "  (both empty)\n";
  if (a.empty()) out += "- (empty)\n";
  if (b.empty()) out += "+ (empty)\n";
  const size_t n = a.size(), m = b.size();
  // An expected line with {{ANY}} pairs with an actual line it matches, so it is not shown as a
  // difference.
  auto same = [&](size_t i, size_t j) {
    return a[i] == b[j] || (a[i].find("{{ANY}}") != std::string::npos && matches(a[i], b[j]));
  };
  // The table needs about n * m cells: 2000 lines against 2000 still use it, 2001 against 2000 do
  // not.
  if (n * m > 4'000'000) {  // too big for the table: show both whole
    for (const std::string &l : a) out += "- " + showLine(l) + "\n";
    for (const std::string &l : b) out += "+ " + showLine(l) + "\n";
    return out;
  }
  // Longest common subsequence of lines, then walk it.
  std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
  // Filled from the end, so lcs[i][j] is the number of lines that a from i and b from j have in
  // common. The extra row and column stay 0 and spare the edges a special case.
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = same(i, j) ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0;
  // Goes forward through the table and drops a line from the side that loses no common lines. On a
  // tie the expected line comes first: x, y against x, z prints x, then - y, then + z.
  while (i < n || j < m) {
    if (i < n && j < m && same(i, j)) {
      // Printed from the actual side, so the text that {{ANY}} stood for can be seen.
      out += "  " + showLine(b[j]) + "\n";
      i++, j++;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out += "- " + showLine(a[i++]) + "\n";
    } else {
      out += "+ " + showLine(b[j++]) + "\n";
    }
  }
  return out;
}

std::vector<std::string> runEach(const Case &c, const std::string &program) {
  std::vector<std::string> all;
  // One complete run in fresh directories, so nothing a run leaves behind reaches the next. The
  // label goes in front of each failure.
  const auto once = [&](const Case &one, const std::string &label) {
    CaseDirs dirs;
    std::string error;
    if (makeDirs(dirs, error) != 0) {
      all.push_back(label + error);
      return;
    }
    const RunResult r = runCase(one, program, dirs);
    const std::vector<std::string> failures = checkCase(one, dirs, r);
    for (const std::string &f : failures) all.push_back(label + f);
    if (!failures.empty() && std::getenv("TOVDOS_E2E_KEEP"))
      std::cerr << label << "case directory kept: " << dirs.work << "\n";
    removeDirs(dirs);
  };
  if (c.locales.empty()) once(c, "");
  for (const std::string &lang : c.locales) {
    // A copy, because LANG and perhaps the expectations are replaced for this run alone. An
    // expectation given for the locale takes the place of the common one entirely.
    Case one = c;
    one.env["LANG"] = lang;
    if (const auto e = c.outFor.find(lang); e != c.outFor.end()) one.out = e->second;
    if (const auto e = c.errFor.find(lang); e != c.errFor.end()) one.err = e->second;
    once(one, "LANG=" + lang + ": ");
  }
  return all;
}

}  // namespace e2e

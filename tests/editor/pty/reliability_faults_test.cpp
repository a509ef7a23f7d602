// The shell under faults from outside: a full disk and an unwritable
// directory at the history save, a binary file and a 1 MiB line as scripts,
// many background commands, Ctrl-C during a program, unreadable directories
// under ls -R. Each run has a time limit, so a hang fails instead of hanging.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/ptyharness.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch directory, removed with everything in it.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/tovdos-faults-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    fs::create_directory(dir + "/tmp");
  }
  ~Scratch() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
      ::chmod(it->path().c_str(), 0755);   // so that remove_all can enter it
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string &name) const { return dir + "/" + name; }
};

struct RunResult {
  std::string out, err;
  int status = -1;   // exit status, -1 after a signal
  int signal = 0;
  bool timedOut = false;
};

struct RunOptions {
  std::string stdinText;           // standard input (a file), empty: /dev/null
  long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  bool asNobody = false;           // drop root to the user nobody first
  int timeoutSec = 20;
  // Called in the parent while tovdos runs (its pid); the run goes on afterwards.
  std::function<void(pid_t)> during;
};

// Why a run as nobody could not happen; empty when it did.
std::string nobodySkipReason(int status) {
  if (status == 125) return "cannot switch to the user nobody";
  if (status == 123) return "the user nobody cannot reach " + ptyh::tovdos() + " or the scratch directory";
  return "";
}

uid_t nobodyUid() {
  const passwd *pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// Runs tovdos with args in the scratch directory, with a clean environment.
RunResult runTovdos(const Scratch &s, const std::vector<std::string> &args, const RunOptions &o = {}) {
  RunResult r;
  const std::string in = o.stdinText.empty() ? "/dev/null" : s / "stdin.txt";
  if (!o.stdinText.empty()) spit(in, o.stdinText);
  const std::string outFile = s / "stdout.txt", errFile = s / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (o.fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
      const rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    const int fin = open(in.c_str(), O_RDONLY);
    const int fout = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int ferr = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fin < 0 || fout < 0 || ferr < 0 || dup2(fin, 0) < 0 || dup2(fout, 1) < 0 || dup2(ferr, 2) < 0)
      _exit(126);
    if (o.asNobody && (setgid(nobodyUid()) != 0 || setuid(nobodyUid()) != 0)) _exit(125);
    // A build or scratch directory under a directory closed to others (/root).
    if (o.asNobody && (access(ptyh::tovdos().c_str(), X_OK) != 0 || access(s.dir.c_str(), X_OK) != 0))
      _exit(123);
    if (chdir(s.dir.c_str()) != 0) _exit(124);
    std::vector<std::string> words{"tovdos"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string home = "HOME=" + s.dir, tmp = "TMP=" + (s / "tmp");
    char path[] = "PATH=/usr/bin:/bin", lang[] = "LANG=C";
    char *envp[] = {path, home.data(), tmp.data(), lang, nullptr};
    execve(ptyh::tovdos().c_str(), argv.data(), envp);
    _exit(127);
  }
  if (o.during) o.during(pid);
  int ws = 0;
  for (int waited = 0;; waited += 10) {
    const pid_t done = waitpid(pid, &ws, WNOHANG);
    if (done == pid) break;
    if (waited >= o.timeoutSec * 1000) {
      r.timedOut = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &ws, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
  kill(-pid, SIGKILL);   // whatever it left in its group
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  return r;
}

std::string dosPath(const std::string &host) {
  std::string d = "C:" + host;
  for (char &c : d)
    if (c == '/') c = '\\';
  return d;
}

// The names in dir that start with prefix.
std::vector<std::string> namesStarting(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename());
  return names;
}

const std::string oldHistory = "old entry one\nold entry two\nold entry three\n";

TEST(Faults, HistorySaveOnAFullDiskKeepsTheOldFile) {
  Scratch s;
  spit(s / "hist.txt", oldHistory);
  // 16 bytes fit; the new file needs more.
  RunOptions o;
  o.fileSizeLimit = 16;
  o.stdinText = "print a new line that makes the history longer\nprint two\n";
  const RunResult r = runTovdos(s, {"-Dsavehist=" + dosPath(s / "hist.txt")}, o);
  ASSERT_FALSE(r.timedOut);
  // Standard output (a file here) is cut at the limit too; the shell goes on.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(slurp(s / "hist.txt"), oldHistory);
  EXPECT_TRUE(namesStarting(s.dir, "hist.txt.").empty()) << "a partial file was left behind";
}

TEST(Faults, HistorySaveInAnUnwritableDirectoryRewritesTheFileInPlace) {
  Scratch s;
  fs::create_directory(s / "ro");
  spit(s / "ro/hist.txt", oldHistory);
  ::chmod((s / "ro/hist.txt").c_str(), 0666);
  RunOptions o;
  o.stdinText = "print x\n";
  // Root writes anywhere: run as nobody, for whom the directory is read-only.
  o.asNobody = geteuid() == 0;
  ::chmod((s / "ro").c_str(), o.asNobody ? 0755 : 0555);
  if (o.asNobody) {
    ::chmod(s.dir.c_str(), 0777);   // stdout.txt and friends
    ::chmod((s / "tmp").c_str(), 0777);
  }
  const RunResult r = runTovdos(s, {"-Dsavehist=" + dosPath(s / "ro/hist.txt")}, o);
  if (const std::string why = nobodySkipReason(r.status); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  // The file may be written: the entry is added where it is.
  EXPECT_EQ(slurp(s / "ro/hist.txt"), oldHistory + "print x\n");
  EXPECT_EQ(namesStarting(s / "ro", "hist.txt.").size(), 0u);
}

TEST(Faults, ABinaryFileAsAScriptEndsNormally) {
  Scratch s;
  // The start of the program itself: its header, code and tables.
  spit(s / "binary.cmd", slurp(ptyh::tovdos()).substr(0, 128 * 1024));
  RunOptions o;
  o.timeoutSec = 60;
  const RunResult r = runTovdos(s, {"-f", "binary.cmd"}, o);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << r.err.substr(0, 2000);
}

TEST(Faults, AOneMebibyteLineRuns) {
  Scratch s;
  const std::string word(1 << 20, 'a');
  spit(s / "long.cmd", "print " + word + "\nprint done\n");
  const RunResult r = runTovdos(s, {"-f", "long.cmd"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, word + "\ndone\n");
}

// Finished background children are reaped whenever the shell starts another
// process, so the ones that end while the last program runs wait for the
// next: a few, never all of them.
TEST(Faults, ManyBackgroundCommandsLeaveNoZombies) {
  Scratch s;
  std::string script;
  for (int i = 0; i < 40; ++i) script += "true &\n";
  script += "sleep 0.5\nprint between\n";
  for (int i = 0; i < 40; ++i) script += "start sleep 0\n";
  script += "sleep 3\nprint done\n";
  spit(s / "bg.cmd", script);
  int zombies = -1;
  RunOptions o;
  o.during = [&](pid_t pid) {
    // While the last program runs, every earlier child has ended.
    for (int waited = 0; waited < 20000; waited += 10) {
      if (ptyh::runningChildren(pid, "sleep 3") == 1 && ptyh::runningChildren(pid) == 1) break;
      ::poll(nullptr, 0, 10);
    }
    zombies = ptyh::zombieChildren(pid);
  };
  const RunResult r = runTovdos(s, {"-f", "bg.cmd"}, o);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "between\ndone\n");
  EXPECT_GE(zombies, 0);
  EXPECT_LT(zombies, 20) << "of 80 background commands";
}

TEST(Faults, LsRecursiveOverUnreadableDirectories) {
  Scratch s;
  fs::create_directories(s / "top/open/inner");
  fs::create_directories(s / "top/shut/hidden");
  spit(s / "top/open/inner/f.txt", "x");
  ::chmod((s / "top/shut").c_str(), 0);
  RunOptions o;
  o.asNobody = geteuid() == 0;   // root reads everything
  if (o.asNobody) {
    for (const char *d : {"", "tmp", "top", "top/open", "top/open/inner"})
      ::chmod((s / d).c_str(), 0777);
  }
  const RunResult r = runTovdos(s, {"-e", "ls -R top"}, o);
  ::chmod((s / "top/shut").c_str(), 0755);
  if (const std::string why = nobodySkipReason(r.status); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.out.find("f.txt"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hidden"), std::string::npos) << r.out;
}

TEST(Faults, CtrlCEndsTheRunningProgramNotTheShell) {
  ptyh::PtySession p;
  ASSERT_TRUE(p.start({ptyh::tovdos()}));
  ASSERT_TRUE(p.waitForText("tovdos"));
  ASSERT_TRUE(p.waitForRawMode());
  const size_t mark = p.output().size();
  ASSERT_TRUE(p.send(std::string("sleep 30") + ptyh::key::Enter));
  ASSERT_TRUE(p.waitForOutput("\n", mark));
  ASSERT_TRUE(p.waitUntil([&] { return ptyh::runningChildren(p.pid(), "sleep 30") == 1; }, "sleep running"));
  ASSERT_TRUE(p.waitUntil(
      [&] {
        struct termios t {};
        return p.termios(t) && (t.c_lflag & ISIG);
      },
      "the terminal in its normal mode"));
  ASSERT_TRUE(p.send("\x03"));
  ASSERT_TRUE(p.waitForRawMode(5000)) << "the shell did not come back to its prompt";
  const size_t again = p.output().size();
  ASSERT_TRUE(p.send(std::string("print alive") + ptyh::key::Enter));
  EXPECT_TRUE(p.waitForOutput("alive\r\n", again, 5000));
}

}  // namespace

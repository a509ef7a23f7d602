// The process layer: the host command line, system, spawnvp and popen.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/host.h"
#include "tests/foundation/spans.h"

namespace {

// Asks host::reapChildren again until it has collected pid (-1: every
// child), for at most ten seconds. Nothing is collected here: waitid only
// looks.
bool reapedInTime(pid_t pid) {
  for (int waited = 0; waited < 10000; waited += 10) {
    host::reapChildren();
    siginfo_t info{};
    if (waitid(pid < 0 ? P_ALL : P_PID, pid < 0 ? 0 : pid, &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno == ECHILD)
      return true;
    usleep(10000);
  }
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"TOVDOS_DRIVES", "PATH"}) {
      const char *v = std::getenv(name);
      saved[name] = v ? v : "";
    }
    // From the root, so that C is the current drive wherever the tests run.
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd = buf;
    ASSERT_EQ(chdir("/"), 0);
    setenv("TOVDOS_DRIVES", "C=/;D=/tmp", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    host::init();
    char tmpl[] = "/tmp/tovdos-exec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd;
    for (auto &[name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    host::init();
    for (auto &[name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Runs fn with standard output going to a file; returns what was written.
  template <class Fn>
  std::string captured(Fn fn) {
    const std::string path = dir + "/out";
    std::fflush(stdout);
    const int saved1 = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    fn();
    std::fflush(stdout);
    dup2(saved1, 1);
    close(saved1);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::map<std::string, std::string> saved;
  std::string dir, cwd;
};

TEST_F(ProcessTest, HostCommandLineTable) {
  const char *cases[][2] = {
      {"dir C:\\tmp\\x > nul", "dir /tmp/x > /dev/null"},
      {"a\\b \"c\\d\" 'e\\f' g\\h", "a/b \"c\\d\" 'e\\f' g/h"},
      {"cat D:\\x 2>NUL", "cat /tmp/x 2>/dev/null"},
      {"cat <d:\\in >>Nul", "cat </tmp/in >>/dev/null"},
      {"prog 2>&1 >nul", "prog 2>&1 >/dev/null"},
      {"echo nul nul.txt >nul.txt", "echo nul nul.txt >nul.txt"},
      {"echo C: D: C:x E:\\y", "echo / /tmp C:x E:/y"},
      {"echo abC:\\x", "echo abC:/x"},
      {"a|b;c&&d", "a|b;c&&d"},
      // A trail byte 0x5C is part of its character, not a backslash, also
      // to sh: the character goes in single quotes (in double quotes the
      // byte gets a backslash).
      {"echo \x95\x5c\\x", "echo '\x95\x5c'/x"},
      {"echo \"\x95\x5c\" \x95\x7e", "echo \"\x95\\\x5c\" '\x95\x7e'"},
      {"echo \x93\xfa", "echo \x93\xfa"},
  };
  for (auto &c : cases) {
    std::string out;
    host::hostCommandLine(c[0], out);
    EXPECT_EQ(out, c[1]) << c[0];
  }
}

// Quoted paths, single quotes and data for sh; 0x01 and 0x02 are text.
TEST_F(ProcessTest, HostCommandLineQuotesAndData) {
  const char *cases[][2] = {
      {"echo «a;b $x \"q\" 'r' ~ *.c [ab]?»", "echo a\\;b \\$x \\\"q\\\" \\'r\\' \\~ *.c [ab]?"},
      {"echo \"<«$x`y\"\\z»>\"", "echo \"<\\$x\\`y\\\"/z>\""},
      {"cat «D:\\f» x«a\nb&»", "cat /tmp/f xa b\\&"},
      {"cat «D:»\\f «D:\\»", "cat /tmp/f /tmp/"},   // a drive ends with its value
      {"«echo» «a\x01»\x02'\x01'", "\\echo a\\\x01\x02'\x01'"},
      {"echo «x»>«&1» 2>&1", "echo x>\\&1 2>&1"},
      {"echo don't", "echo don\\'t"},
      {"echo 'a|b' it's", "echo 'a|b' it\\'s"},
      {"\"\\opt\\my dir\\prog\" \"a\\b\" | \"\\bin\\x y\"", "\"/opt/my dir/prog\" \"a\\b\" | \"/bin/x y\""},
      // A quoted word is a path by its form only: a drive, not a directory
      // that happens to exist.
      {"cat \"D:\\my f\" \"\\.\" \"\\d+\" \"\\tmp\\a b\" \"\\no-such-q\\x\"",
       "cat \"/tmp/my f\" \"\\.\" \"\\d+\" \"\\tmp\\a b\" \"\\no-such-q\\x\""},
      {"cat \"tmp\\a b\" \"tmp\"\\\"a b\"", "cat \"tmp\\a b\" \"tmp\"/\"a b\""},
  };
  for (auto &c : cases) {
    std::string out;
    host::hostCommandLine(spans::parse(c[0]), out);
    EXPECT_EQ(out, c[1]) << c[0];
  }
  // A separator-rooted path is the current drive's root.
  ASSERT_EQ(host::chdrive('D'), 0);
  std::string out;
  host::hostCommandLine("cat \\x /y >\\z", out);
  EXPECT_EQ(out, "cat /tmp/x /tmp/y >/tmp/z");
  ASSERT_EQ(host::chdrive('C'), 0);
}

TEST_F(ProcessTest, SystemStatusAndErrno) {
  errno = EBADF;
  EXPECT_EQ(host::system("exit 7"), 7);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(host::system("kill -9 $$"), 128 + 9);
  EXPECT_EQ(host::system("true"), 0);
  EXPECT_EQ(errno, 0);
  // The child gets SIGINT at its default even when the shell ignores it.
  host::interruptIgnore();
  EXPECT_EQ(host::system("kill -INT $$; exit 0"), 128 + SIGINT);
  signal(SIGINT, SIG_DFL);
}

TEST_F(ProcessTest, ChildGetsHostPath) {
  const char *path = std::getenv("PATH");
  ASSERT_STREQ(path, "C:\\usr\\bin;C:\\bin");   // two drives: host paths carry their letter
  EXPECT_EQ(captured([] { host::system("echo $PATH"); }), "/usr/bin:/bin\n");
}

TEST_F(ProcessTest, StartRunsInTheBackgroundAndIsReaped) {
  const std::string flag = dir + "/started";
  EXPECT_EQ(host::system(("START sh -c 'read x; echo \"[$x]\" > " + flag + "'").c_str()), 0);
  for (int i = 0; i < 200 && access(flag.c_str(), F_OK) != 0; ++i) usleep(10000);
  std::ifstream in(flag);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "[]");   // standard input was /dev/null
  EXPECT_TRUE(reapedInTime(-1)) << "a child is left to reap";
  EXPECT_EQ(host::system("start"), 0);
}

TEST_F(ProcessTest, SpawnWordsAsTheRunTimeReadsThem) {
  const char *words[] = {"printf", "%s|", "\"a b\"", "x\"\"y", "\"q\"\"q\"", "C:\\tmp", "a\\b", "\"c\\d\"", nullptr};
  int status = -2;
  const std::string out = captured([&] { status = host::spawnvp(0, "printf", words); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "a b|xy|q\"q|/tmp|a/b|c\\d|");
}

TEST_F(ProcessTest, SpawnStatusPathsAndFailures) {
  const char *fail[] = {"sh", "-c", "exit 4", nullptr};
  EXPECT_EQ(host::spawnvp(0, "sh", fail), 4);
  EXPECT_EQ(host::spawnvp(0, "C:\\bin\\sh", fail), 4);
  EXPECT_EQ(host::spawnvp(0, "\"/bin/sh\"", fail), 4);
  const char *none[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(host::spawnvp(0, "no-such-program-here", none), -1);
  EXPECT_EQ(host::spawnvp(1, "no-such-program-here", none), -1);
  EXPECT_EQ(host::spawnvp(0, "C:\\no\\such\\prog", none), -1);
  // Found but not executable.
  const std::string plain = dir + "/plain";
  std::ofstream(plain) << "x\n";
  const char *plainWords[] = {plain.c_str(), nullptr};
  EXPECT_EQ(host::spawnvp(0, plain.c_str(), plainWords), -1);
  // A script without "#!" runs through sh.
  const std::string script = dir + "/script";
  std::ofstream(script) << "exit 9\n";
  chmod(script.c_str(), 0755);
  const char *scriptWords[] = {script.c_str(), nullptr};
  EXPECT_EQ(host::spawnvp(0, script.c_str(), scriptWords), 9);
  // No-wait mode returns the pid; the child is reaped later.
  const char *sleeper[] = {"sh", "-c", "exit 0", nullptr};
  const int pid = host::spawnvp(1, "sh", sleeper);
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(reapedInTime(pid));
}

TEST_F(ProcessTest, PopenBothWays) {
  std::FILE *in = host::popen("echo C:\\tmp", "r");
  ASSERT_NE(in, nullptr);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, in), nullptr);
  EXPECT_STREQ(buf, "/tmp\n");
  EXPECT_EQ(host::pclose(in), 0);

  const std::string target = dir + "/piped";
  std::FILE *out = host::popen(("tr a-z A-Z > " + target + "; exit 3").c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("hello\n", out);
  EXPECT_EQ(host::pclose(out), 3);
  std::ifstream result(target);
  std::string line;
  std::getline(result, line);
  EXPECT_EQ(line, "HELLO");
  // Writing into a program that has ended fails instead of killing us.
  // (More than a pipe holds: the writes outlast the program however late it ends.)
  std::FILE *gone = host::popen("exit 0", "w");
  ASSERT_NE(gone, nullptr);
  for (int i = 0; i < 100000; ++i) std::fputs("data\n", gone);
  host::pclose(gone);
}

}  // namespace

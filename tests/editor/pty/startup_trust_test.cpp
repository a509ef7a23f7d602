// Start-up scripts judged on the file that was opened: a link flipped
// between a good file and a planted one never runs the planted one, another
// user's script is refused in every place searched, and the program's own
// directory is searched when it was started by name from PATH.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/editor/pty/fault_run.h"

namespace {

using faultrun::Child;
using faultrun::Scratch;

// _tov in the home directory is a link that another process points, again
// and again, at a file of the user's and at one that others may write. The
// shell must run the first or nothing, never the second.
TEST(StartupTrust, AFlippedLinkNeverRunsThePlantedFile) {
  Scratch s;
  faultrun::spit(s / "mine", "print mine\n");
  faultrun::spit(s / "theirs", "print theirs\n");
  ASSERT_EQ(::chmod((s / "mine").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((s / "theirs").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("mine", (s / "_tov").c_str()), 0);
  struct Flipper {
    pid_t pid = -1;
    ~Flipper() {
      if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
  } flip;
  const pid_t flipper = flip.pid = ::fork();
  if (flipper == 0) {
    const std::string link = s / "_tov", tmp = s / "_tov.flip";
    for (bool planted = true;; planted = !planted) {
      ::unlink(tmp.c_str());
      if (::symlink(planted ? "theirs" : "mine", tmp.c_str()) == 0) ::rename(tmp.c_str(), link.c_str());
    }
  }
  ASSERT_GT(flipper, 0);
  int mine = 0, refused = 0;
  for (int run = 0; run < 300; ++run) {
    Child c(s, {});
    ASSERT_TRUE(c.wait());
    const std::string out = c.out();
    ASSERT_EQ(out.find("theirs"), std::string::npos) << "run " << run;
    if (out.find("mine") != std::string::npos) ++mine;
    if (!c.err().empty()) ++refused;
  }
  EXPECT_EQ(mine + refused, 300);
}

// As root, a script of another user's, or one that others may write, in each
// place searched (the program's directory whether the shell was started by
// name along PATH or by its path): one line names it, it does not run, and
// the search goes on to the next place.
TEST(StartupTrust, AnotherUsersScriptIsRefusedEverywhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the scripts to the user nobody";
  namespace fs = std::filesystem;
  for (const bool othersWrite : {false, true}) {
    for (const bool byName : {true, false}) {
      SCOPED_TRACE(std::string(othersWrite ? "writable by others" : "nobody's") + (byName ? ", by name" : ", by path"));
      Scratch s;
      for (const char *d : {"root/home", "root/config/tovdos", "root/work", "root/prog"}) fs::create_directories(s / d);
      fs::copy_file(ptyh::tovdos(), s / "root/prog/tovdos");
      const std::string places[] = {"root/work/_tovmel", "root/home/_tovmel", "root/config/tovdos/_tovmel",
                                    "root/_tovmel", "root/prog/_tovmel"};
      for (const std::string &place : places) {
        faultrun::spit(s / place, "print planted\n");
        if (othersWrite) ASSERT_EQ(::chmod((s / place).c_str(), 0666), 0);
        else ASSERT_EQ(::chown((s / place).c_str(), faultrun::nobodyUid(), 0), 0);
      }
      faultrun::spit(s / "root/home/_tov", "print home\n");
      faultrun::Options o;
      o.env = {"HOME=" + (s / "root/home"), "XDG_CONFIG_HOME=" + (s / "root/config"),
               "TOVDOS_DRIVES=C=" + (s / "root") + ";D=/", "PATH=" + (s / "root/prog") + ":/usr/bin:/bin"};
      o.dir = s / "root/work";
      o.program = byName ? "tovdos" : s / "root/prog/tovdos";
      Child c(s, {}, o);
      ASSERT_TRUE(c.wait());
      EXPECT_EQ(c.out().find("planted"), std::string::npos) << c.out();
      EXPECT_NE(c.out().find("home\n"), std::string::npos) << c.out();
      EXPECT_EQ(c.err(),
                "_tovmel: start-up script not run: it belongs to another user or others may write it.\n"
                "C:\\home\\_tovmel: start-up script not run: it belongs to another user or others may write it.\n"
                "C:\\config\\tovdos\\_tovmel: start-up script not run: it belongs to another user or others may write it.\n"
                "C:\\_tovmel: start-up script not run: it belongs to another user or others may write it.\n"
                "C:\\prog\\_tovmel: start-up script not run: it belongs to another user or others may write it.\n");
    }
  }
}

// Started by name along PATH, the shell still finds _tovmel beside itself.
TEST(StartupTrust, TheProgramsDirectoryWhateverTheName) {
  Scratch s;
  std::filesystem::create_directories(s / "prog");
  std::filesystem::copy_file(ptyh::tovdos(), s / "prog/tovdos");
  faultrun::spit(s / "prog/_tovmel", "print beside the program\n");
  faultrun::Options o;
  o.program = "tovdos";
  o.env = {"PATH=" + (s / "prog") + ":/usr/bin:/bin", "HOME=" + (s / "nohome")};
  Child c(s, {}, o);
  ASSERT_TRUE(c.wait());
  EXPECT_NE(c.out().find("beside the program\n"), std::string::npos) << c.out() << c.err();
}

}  // namespace

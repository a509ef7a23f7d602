// A shared TMP without the sticky bit: another user may remove root's
// temporary files there and put symbolic links in their place at any
// moment. Root's here-documents (for a program, as its argument, for a
// built-in) and back-quotes must neither follow them (writing into the other
// user's file or over one of root's elsewhere) nor read what they point at.
#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/editor/pty/fault_run.h"

namespace {

using faultrun::Child;
using faultrun::Scratch;

// As nobody, swaps every regular file of root's in dir for a link to one of
// the targets, over and over; counts the swaps. Ended by SIGKILL.
struct Swapper {
  pid_t pid = -1;
  std::atomic<long> *swaps = nullptr;
  bool running = false;

  Swapper(const std::string &dir, const std::string &a, const std::string &b) {
    void *shared = ::mmap(nullptr, sizeof *swaps, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    swaps = new (shared) std::atomic<long>(0);
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      const char said = ::setgid(faultrun::nobodyUid()) == 0 && ::setuid(faultrun::nobodyUid()) == 0 ? 'y' : 'n';
      if (::write(ready[1], &said, 1) != 1 || said != 'y') ::_exit(125);
      for (long k = 0;; ::sched_yield()) {
        DIR *d = ::opendir(dir.c_str());
        if (!d) continue;
        while (const dirent *e = ::readdir(d)) {
          const std::string path = dir + "/" + e->d_name;
          struct stat st;
          if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) continue;
          if (::unlink(path.c_str()) == 0 && ::symlink((k++ % 2 ? a : b).c_str(), path.c_str()) == 0) ++*swaps;
        }
        ::closedir(d);
      }
    }
    ::close(ready[1]);
    char said = 'n';
    running = pid > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
  }
  ~Swapper() {
    if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    if (swaps) ::munmap(swaps, sizeof *swaps);
  }
};

TEST(SharedTmp, SwappedLinksNeverReceiveOrFeedADocument) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to let the user nobody swap root's temporary files";
  constexpr int rounds = 300;
  std::string script, expected;
  for (int i = 0; i < rounds; ++i) {
    const std::string n = std::to_string(i);
    script += "cat <<END\ndoc " + n + " root-secret\nEND\ncat <=END\narg " + n + " root-secret\nEND\n";
    script += "eval cat <<END\neval " + n + " root-secret\nEND\nprint `echo bq " + n + "`\n";
    expected += "doc " + n + " root-secret\narg " + n + " root-secret\neval " + n + " root-secret\nbq " + n + "\n";
  }
  for (const char *runner : {"-Dstandalone=", "-Dstandalone=1"}) {
    SCOPED_TRACE(runner);
    Scratch s;
    s.openToAll();   // tmp/ is 0777 without the sticky bit
    std::filesystem::create_directory(s / "keep");
    const std::string loot = s / "loot", precious = s / "keep/precious";
    faultrun::spit(loot, "");
    ASSERT_EQ(::chown(loot.c_str(), faultrun::nobodyUid(), faultrun::nobodyUid()), 0);
    faultrun::spit(precious, "precious\n");
    faultrun::spit(s / "t.cmd", script);
    Swapper swapper(s / "tmp", loot, precious);
    if (!swapper.running) GTEST_SKIP() << "cannot switch to the user nobody";
    faultrun::Options o;
    o.env = {"TEMP=" + (s / "tmp")};
    Child r(s, {"-Dbackquote", runner, "-f", "t.cmd"}, o);
    ASSERT_TRUE(r.wait(300));
    const long swaps = swapper.swaps->load();
    ::kill(swapper.pid, SIGKILL);
    EXPECT_EQ(r.err(), "");
    const std::string out = r.out();
    const size_t differs = std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first - out.begin();
    EXPECT_EQ(differs, expected.size()) << "a document or a back-quote did not reach its program intact: "
                                        << out.substr(differs > 40 ? differs - 40 : 0, 120);
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_EQ(faultrun::slurp(loot), "") << "root's text reached nobody's file";
    EXPECT_EQ(faultrun::slurp(precious), "precious\n") << "a file of root's was overwritten";
    EXPECT_GT(swaps, 0) << "the swaps never met a temporary file";
  }
}

}  // namespace

// The history file when several shells end together, when nothing can be
// written, and as a FIFO.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/editor/pty/fault_run.h"

namespace {

using faultrun::Child;
using faultrun::Scratch;

// Ten shells, each typing 500 lines, all ending at once: every line is in
// the file, each once and whole, after what the file held.
TEST(HistorySave, TenShellsEndingTogetherLoseNothing) {
  Scratch s;
  faultrun::spit(s / "hist", "from before\n");
  const std::string name = faultrun::dosPath(s / "hist");
  constexpr int shells = 10, lines = 500;
  std::vector<std::unique_ptr<Child>> runs;
  for (int i = 0; i < shells; ++i) {
    runs.push_back(std::make_unique<Child>(s, std::vector<std::string>{"-Dsavehist=" + name},
                                         faultrun::Options{}, std::to_string(i)));
    ASSERT_TRUE(runs.back()->started());
    std::string input;
    for (int j = 0; j < lines; ++j) input += "set s" + std::to_string(i) + "=" + std::to_string(j) + "\n";
    ASSERT_TRUE(runs.back()->write(input));
  }
  for (auto &r : runs) r->closeInput();   // the end of input for all of them at once
  for (auto &r : runs) {
    ASSERT_TRUE(r->wait());
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->err(), "");
  }
  const std::string text = faultrun::slurp(s / "hist");
  ASSERT_TRUE(text.starts_with("from before\n"));
  ASSERT_TRUE(text.ends_with("\n"));
  std::set<std::string> seen;
  size_t count = 0;
  for (size_t at = 12; at < text.size();) {
    const size_t nl = text.find('\n', at);
    seen.insert(text.substr(at, nl - at));
    ++count;
    at = nl + 1;
  }
  EXPECT_EQ(count, size_t{shells * lines});
  for (int i = 0; i < shells; ++i)
    for (int j = 0; j < lines; ++j) {
      const std::string line = "set s" + std::to_string(i) + "=" + std::to_string(j);
      ASSERT_TRUE(seen.count(line)) << line << " is missing";
    }
  EXPECT_FALSE(std::filesystem::exists(s / "hist.new"));
}

// As the user nobody, with neither the file nor its directory writable:
// one message, and the file stays as it was.
TEST(HistorySave, NothingWritableGivesOneMessage) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the shell as the user nobody";
  Scratch s;
  s.openToAll();
  std::filesystem::create_directory(s / "ro");
  ::chmod((s / "ro").c_str(), 0755);
  faultrun::spit(s / "ro/hist", "old\n");
  ::chmod((s / "ro/hist").c_str(), 0644);
  faultrun::Options o;
  o.asNobody = true;
  const std::string name = faultrun::dosPath(s / "ro/hist");
  Child r(s, {"-Dsavehist=" + name}, o);
  ASSERT_TRUE(r.write("print x\n"));
  ASSERT_TRUE(r.wait());
  if (r.status == 125) GTEST_SKIP() << "cannot switch to the user nobody";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(faultrun::slurp(s / "ro/hist"), "old\n");
  EXPECT_EQ(r.err(), name + ": can't save the history: Permission denied\n");
}

// In a directory the shell may not write, the file is rewritten where it
// is. A shell killed at any moment of its save leaves, for the next shell
// that loads the file, the old entries or the new ones, never a mixture.
TEST(HistorySave, AKillDuringARewriteInPlaceLeavesOldOrNew) {
  Scratch s;
  s.openToAll();
  const bool asNobody = geteuid() == 0;   // root writes any directory
  std::filesystem::create_directories(s / "ro");
  std::filesystem::create_directories(s / "state");
  ::chmod((s / "state").c_str(), 0777);
  constexpr int lines = 20000;
  std::string oldText;   // large enough that a save takes a while
  for (int i = 0; i < lines; ++i) oldText += "set old" + std::to_string(i) + "=some value to copy\n";
  std::string input;
  for (int i = 0; i < 20; ++i) {
    input += "set new" + std::to_string(i) + "=x\n";
  }
  input += "print ready\n";
  const std::string added = input;
  // Kept to its size, the file is cut at the front as well as added to.
  std::string expectNew = oldText;
  for (int i = 0; i < 21; ++i) expectNew.erase(0, expectNew.find('\n') + 1);
  expectNew += added;
  const std::string hist = s / "ro/hist";
  const std::string name = faultrun::dosPath(hist);
  faultrun::spit(hist, oldText);
  ::chmod(hist.c_str(), 0666);
  ::chmod((s / "ro").c_str(), asNobody ? 0755 : 0555);
  faultrun::Options o;
  o.asNobody = asNobody;
  o.env = {"XDG_STATE_HOME=" + (s / "state")};
  const std::vector<std::string> args{"-Dsavehist=" + name, "-Dhistfilesize=" + std::to_string(lines)};
  struct stat before{};
  ::stat(hist.c_str(), &before);

  const auto now = [] { return std::chrono::steady_clock::now(); };
  // Until the last command has run: the save is all that follows.
  const auto ready = [&](Child &r) {
    for (const auto until = now() + std::chrono::seconds(30); now() < until; ::poll(nullptr, 0, 1))
      if (r.out().find("ready\n") != std::string::npos) return true;
    return false;
  };
  // One whole run first, for the file's end state and for how long the end
  // of a session takes: the kills below fall anywhere within that time.
  std::chrono::steady_clock::time_point start;
  {
    Child r(s, args, o);
    ASSERT_TRUE(r.write(input));
    r.closeInput();
    if (!ready(r)) {
      ASSERT_TRUE(r.wait());
      if (r.status == 125) GTEST_SKIP() << "cannot switch to the user nobody";
      FAIL() << "the commands did not run: " << r.err();
    }
    start = now();
    ASSERT_TRUE(r.wait());
    ASSERT_EQ(r.status, 0) << r.err();
    ASSERT_EQ(faultrun::slurp(hist), expectNew);
  }
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(now() - start).count();
  struct stat after{};
  ::stat(hist.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> moment(0, span + span / 4);
  int sawOld = 0, sawNew = 0;
  const auto deadline = now() + std::chrono::seconds(60);
  for (int round = 0; round < 300 && now() < deadline; ++round) {
    faultrun::spit(hist, oldText);
    {
      Child r(s, args, o);
      ASSERT_TRUE(r.write(input));
      r.closeInput();
      ASSERT_TRUE(ready(r)) << r.err();
      // The moment of the kill, not a wait for something to happen.
      const auto at = now() + std::chrono::microseconds(moment(random));
      while (now() < at) {
      }
      r.killNow();
    }
    // The next shell loads the file (completing a save left half done) and,
    // with nothing typed, saves nothing.
    Child next(s, args, o, "next");
    ASSERT_TRUE(next.wait());
    ASSERT_EQ(next.status, 0) << next.err();
    const std::string text = faultrun::slurp(hist);
    ASSERT_TRUE(text == oldText || text == expectNew)
        << "round " << round << ": " << text.size() << " bytes, neither the old content nor the new";
    (text == oldText ? sawOld : sawNew)++;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(s / "state/tovdos", ec))
      ASSERT_FALSE(e.path().filename().string().starts_with("journal-")) << "round " << round << ": left " << e.path();
  }
  std::printf("kills that left the old content: %d, the new: %d\n", sawOld, sawNew);
}

// A journal that someone else could have written is not copied into the
// history file, and a state directory's name is only a name.
TEST(HistorySave, AForeignJournalIsIgnored) {
  Scratch s;
  s.openToAll();
  const bool asNobody = geteuid() == 0;
  const std::string state = s / "st;touch canary1 `touch canary2` $(touch canary3)";
  std::filesystem::create_directories(state + "/tovdos");
  ::chmod(state.c_str(), 0777);
  ::chmod((state + "/tovdos").c_str(), 0777);
  std::filesystem::create_directories(s / "ro");
  const std::string hist = s / "ro/hist";
  faultrun::spit(hist, "old\n");
  ::chmod(hist.c_str(), 0666);
  ::chmod((s / "ro").c_str(), asNobody ? 0755 : 0555);
  struct stat sb{};
  ::stat(hist.c_str(), &sb);
  // Planted as the shell's own would be, but others may write it (and as
  // root it is not the user nobody's either).
  const std::string journal = state + "/tovdos/journal-" + std::to_string(sb.st_dev) + "-" + std::to_string(sb.st_ino);
  faultrun::spit(journal, hist + std::string(1, '\0') + "planted\n");
  ::chmod(journal.c_str(), 0666);
  faultrun::Options o;
  o.asNobody = asNobody;
  o.env = {"XDG_STATE_HOME=" + state};
  Child r(s, {"-Dsavehist=" + faultrun::dosPath(hist)}, o);
  ASSERT_TRUE(r.write("print x\n"));
  ASSERT_TRUE(r.wait());
  if (r.status == 125) GTEST_SKIP() << "cannot switch to the user nobody";
  EXPECT_EQ(r.status, 0) << r.err();
  EXPECT_EQ(faultrun::slurp(hist), "old\nprint x\n");
  for (const char *canary : {"canary1", "canary2", "canary3"}) EXPECT_FALSE(std::filesystem::exists(s / canary));
}

// A FIFO as the history file: the shell neither waits for a writer at the
// start nor for a reader at the end.
TEST(HistorySave, AFifoDoesNotBlock) {
  Scratch s;
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  const std::string name = faultrun::dosPath(s / "fifo");
  Child r(s, {"-Dsavehist=" + name});
  ASSERT_TRUE(r.write("print running\n"));
  ASSERT_TRUE(r.wait(10)) << "the shell blocked on the FIFO";
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out().find("running\n"), std::string::npos);
  EXPECT_EQ(r.err(), name + ": not a regular file; the history is neither read nor saved.\n");
}

}  // namespace

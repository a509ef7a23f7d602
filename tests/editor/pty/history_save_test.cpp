// The history file when several shells end together, when nothing can be
// written, and as a FIFO.
#include <sys/stat.h>

#include <memory>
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

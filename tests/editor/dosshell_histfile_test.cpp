// The history file: loading, saving merged with what other shells saved,
// links, modes, stale files, names that are no regular file, and a failed
// save that leaves the old file as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editor/history.h"
#include "shell/interactive.h"
#include "tests/fs/fs_fixture.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HistFile : public ScratchDir {
 protected:
  void fill(int n) {
    for (int i = 0; i < n; ++i) {
      ZuString e("cmd ");
      e.addValueOf(i);
      history << e;
    }
  }
  std::string dosName(const char *name) { return dosDir + "\\" + name; }
  History history;
};

TEST_F(HistFile, KeepsTheNewestEntriesOldestFirst) {
  fill(250);
  const std::string name = dosName("hist");
  ASSERT_EQ(saveHistory(history, name.c_str(), 100), 0);
  const std::string text = slurp(dir + "/hist");
  EXPECT_EQ(text.substr(0, 8), "cmd 150\n");
  EXPECT_EQ(text.substr(text.size() - 8), "cmd 249\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
  for (int keep : {0, 250, 1000, -5}) {
    std::filesystem::remove(dir + "/hist");
    history.setFileMark(0);
    ASSERT_EQ(saveHistory(history, name.c_str(), keep), 0);
    const std::string all = slurp(dir + "/hist");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 250) << keep;
  }
  History back;
  ASSERT_EQ(loadHistory(back, name.c_str()), 0);
  ASSERT_EQ(back.size(), 250);
  EXPECT_STREQ(back[0]->chars(), "cmd 0");
  EXPECT_STREQ(back[-1]->chars(), "cmd 249");
  // Entries from `count` on (the line being typed) are left out.
  std::filesystem::remove(dir + "/hist");
  history.setFileMark(0);
  ASSERT_EQ(saveHistory(history, name.c_str(), 0, 3), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "cmd 0\ncmd 1\ncmd 2\n");
}

// What other shells saved since this one loaded the file stays; this
// session's entries follow it, then the file is cut to its newest lines.
TEST_F(HistFile, SavingMergesWithWhatTheFileHoldsNow) {
  const std::string name = dosName("hist");
  file("hist", "a\nb\n");
  ASSERT_EQ(loadHistory(history, name.c_str()), 0);
  history << ZuString("mine 1") << ZuString("mine 2");
  file("hist", "a\nb\nother\nno line feed");   // another shell saved meanwhile
  ASSERT_EQ(saveHistory(history, name.c_str(), 0), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "a\nb\nother\nno line feed\nmine 1\nmine 2\n");
  // Saved once, not twice: a second save adds only what came after.
  history << ZuString("mine 3");
  ASSERT_EQ(saveHistory(history, name.c_str(), 3), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "mine 1\nmine 2\nmine 3\n");
  ASSERT_EQ(saveHistory(history, name.c_str(), 0), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "mine 1\nmine 2\nmine 3\n");
}

TEST_F(HistFile, TheFileKeepsItsModeAndANewOneIsPrivate) {
  fill(3);
  file("shared", "old\n", 0640);
  ASSERT_EQ(saveHistory(history, dosName("shared").c_str(), 0), 0);
  history.setFileMark(0);
  ASSERT_EQ(saveHistory(history, dosName("new").c_str(), 0), 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat((dir + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The link stays a link and its target gets the entries, also through a
// chain of relative links.
TEST_F(HistFile, ASymbolicLinkIsWrittenThrough) {
  file("real/hist", "old\n", 0600);
  ASSERT_EQ(symlink("real/hist", (dir + "/step").c_str()), 0);
  ASSERT_EQ(symlink("step", (dir + "/hist").c_str()), 0);
  fill(1);
  ASSERT_EQ(saveHistory(history, dosName("hist").c_str(), 0), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/hist"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/step"));
  EXPECT_EQ(slurp(dir + "/real/hist"), "old\ncmd 0\n");
}

// Names left by saves killed half-way are removed, and saving goes on.
// A save killed half-way leaves NAME.new, which the next one removes; other
// names beside the file are not the shell's and stay.
TEST_F(HistFile, StaleNewFilesAreCleanedUp) {
  file("hist", "old\n");
  for (const char *stale : {"hist.new", "hist.new1", "hist.new2"}) file(stale, "half");
  fill(1);
  ASSERT_EQ(saveHistory(history, dosName("hist").c_str(), 0), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "old\ncmd 0\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/hist.new"));
  EXPECT_EQ(slurp(dir + "/hist.new1"), "half");
  EXPECT_EQ(slurp(dir + "/hist.new2"), "half");
}

// Neither read nor written, and nothing waits for a writer on the FIFO.
TEST_F(HistFile, ADirectoryOrFifoIsRefused) {
  mkdir("adir");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fill(2);
  for (const char *name : {"adir", "fifo"}) {
    SCOPED_TRACE(name);
    History loaded;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadHistory(loaded, dosName(name).c_str()), host::NOT_REGULAR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              dosName(name) + ": not a regular file; the history is neither read nor saved.\n");
    EXPECT_EQ(saveHistory(history, dosName(name).c_str(), 0), host::NOT_REGULAR);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/adir"));
  EXPECT_EQ(saveHistory(history, dosName("no\\such\\dir\\hist").c_str(), 0), -1);
}

TEST_F(HistFile, AWriteErrorLeavesTheOldFile) {
  // A file size limit plays the full disk: the writes fail part way.
  file("hist", "old\n");
  fill(500);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int r = saveHistory(history, dosName("hist").c_str(), 0);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(slurp(dir + "/hist"), "old\n");
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);   // the unfinished new file is gone
}

TEST_F(HistFile, AMissingFileIsTheFirstStart) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadHistory(history, dosName("missing").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(history.size(), 0);
}

}  // namespace

// A line too long for a string is skipped with a message that says so: a
// history line is never run.
TEST_F(HistFile, AnOverLongLineIsSkipped) {
  std::string text = "before\n";
  text.append(static_cast<std::size_t>(ZuString::maxLength) + 1, 'x');
  text += "\nafter\n";
  file("hist", text.c_str());
  History loaded;
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadHistory(loaded, dosName("hist").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tovdos: line longer than 67108864 bytes: skipped in the history file.\n");
  ASSERT_EQ(loaded.size(), 2);
  EXPECT_STREQ(loaded[0]->chars(), "before");
  EXPECT_STREQ(loaded[1]->chars(), "after");
}

// The history file: loading, saving the newest entries, and a failed save
// that leaves the old file as it was.
#include <sys/resource.h>
#include <sys/stat.h>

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
  ASSERT_EQ(saveHistory(history, name.c_str(), 0, 3), 0);
  EXPECT_EQ(slurp(dir + "/hist"), "cmd 0\ncmd 1\ncmd 2\n");
}

TEST_F(HistFile, OnlyItsOwnerCanReadTheSavedFile) {
  fill(3);
  const std::string name = dosName("hist");
  std::ofstream(dir + "/hist") << "old\n";
  chmod((dir + "/hist").c_str(), 0644);
  ASSERT_EQ(saveHistory(history, name.c_str(), 0), 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/hist").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HistFile, ASaveThatCannotBeRenamedLeavesNothingBehind) {
  file("hist/inside", "x");   // the name is a directory: the new file cannot replace it
  fill(3);
  EXPECT_EQ(saveHistory(history, dosName("hist").c_str(), 0), -1);
  EXPECT_EQ(slurp(dir + "/hist/inside"), "x");
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) entries += !e.is_directory();
  EXPECT_EQ(entries, 0);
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

TEST_F(HistFile, AnUnreadableFileIsReportedAndLeavesTheHistoryEmpty) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadHistory(history, dosName("missing").c_str()), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, dosName("missing") + ": No such file or directory\n");
  EXPECT_EQ(history.size(), 0);
}

}  // namespace

// Completion through a terminal: Tab, the listing, cycling, command names.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

class CompletePty : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovdos_cpty_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::filesystem::canonical(tmpl).string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void file(const std::string &name, int mode = 0644) {
    const std::string p = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << "";
    ::chmod(p.c_str(), mode);
  }
  testing::AssertionResult start() {
    Options opt;
    opt.cwd = dir;
    opt.env = {"PATH=" + dir + "/bin:/usr/bin:/bin"};
    if (auto r = s.start({tovdos(), "-Dprompt=$$ "}, opt); !r) return r;
    if (auto r = s.waitForText("$"); !r) return r;
    return s.waitForRawMode();
  }
  std::string current() const { return s.screen().line(s.screen().cursorRow()); }
  testing::AssertionResult showsLine(const std::string &text) {
    return s.waitUntil([&] { return current() == text; }, text);
  }

  std::string dir;
  PtySession s;
};

TEST_F(CompletePty, TabCompletesAndTwoTabsList) {
  file("Makefile");
  file("main.c");
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send("edit ma\t"));
  ASSERT_TRUE(showsLine("$ edit ma"));
  const int row = s.screen().cursorRow();
  ASSERT_TRUE(s.send("\t"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().cursorRow() == row + 2 && current() == "$ edit ma"; },
                          "the listing and the prompt again"));
  EXPECT_EQ(s.screen().line(row + 1), "main.c   Makefile");
  EXPECT_EQ(current(), "$ edit ma");
  ASSERT_TRUE(s.send("k\t"));
  ASSERT_TRUE(showsLine("$ edit Makefile"));
  EXPECT_EQ(s.screen().cursorCol(), 16);   // after the blank
}

TEST_F(CompletePty, CyclingShowsTheCandidatesInPlace) {
  file("alpha1");
  file("alpha2");
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send("type al" + key::ctrl('o')));
  ASSERT_TRUE(s.waitForText("$ type alpha1 [1/2]"));
  ASSERT_TRUE(s.send(key::ctrl('o')));
  ASSERT_TRUE(s.waitForText("$ type alpha2 [2/2]"));
  ASSERT_TRUE(s.send(key::Esc));
  ASSERT_TRUE(showsLine("$ type al"));
  EXPECT_EQ(s.screen().cursorCol(), 9);
  ASSERT_TRUE(s.send(key::ctrl('o') + std::string(key::Enter)));
  ASSERT_TRUE(showsLine("$ type alpha1"));   // Enter takes the candidate, the line stays open
}

TEST_F(CompletePty, CommandNamesFromPath) {
  file("bin/tovmyprog", 0755);
  file("bin/tovmydata", 0644);
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send("tovmy\t"));
  ASSERT_TRUE(showsLine("$ tovmyprog"));
  EXPECT_EQ(s.screen().cursorCol(), 12);
}

}  // namespace

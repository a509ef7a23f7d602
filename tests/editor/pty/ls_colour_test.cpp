// ls at a terminal: names in colour from the defaults and from LS_COLORS,
// and none when the listing goes to a file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

class LsColourPty : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovdos-lspty-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::filesystem::create_directory(dir + "/sub");
    std::ofstream(dir + "/plain.txt") << "x";
    std::ofstream(dir + "/tool.exe") << "x";
    std::ofstream(dir + "/run") << "x";
    ::chmod((dir + "/run").c_str(), 0755);
    std::ofstream(dir + "/locked") << "x";
    ::chmod((dir + "/locked").c_str(), 0444);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs one command line with standard output on the terminal; what it wrote.
  std::string runAtTerminal(const std::string &line, std::vector<std::string> env = {}) {
    PtySession s;
    Options opt;
    opt.cwd = dir;
    opt.env = std::move(env);
    opt.env.push_back("-PATHEXT");
    EXPECT_TRUE(s.start({tovdos(), "-e", line}, opt));
    EXPECT_TRUE(s.waitExit());
    return s.output();
  }

  std::string dir;
};

}  // namespace

TEST_F(LsColourPty, DefaultColoursAndMarks) {
  const std::string out = runAtTerminal("ls");
  EXPECT_NE(out.find("\x1b[33;1mlocked\x1b[0m "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[37;1mplain.txt\x1b[0m "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[35;1mrun\x1b[0m* "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[32;1msub\x1b[0m/ "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[35;1mtool.exe\x1b[0m*"), std::string::npos) << out;
}

TEST_F(LsColourPty, LsColorsOverridesAndTheLongFormatResetsFirst) {
  const std::string out = runAtTerminal("ls -l sub plain.txt", {"LS_COLORS=fi=01;36:ec=0;39"});
  EXPECT_NE(out.find("\x1b[0;39m-rw- "), std::string::npos) << out;
  EXPECT_NE(out.find(" \x1b[01;36mplain.txt\x1b[0;39m\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sub:\r\n"), std::string::npos) << out;
}

TEST_F(LsColourPty, NoEscapesIntoAFile) {
  runAtTerminal("ls -l > sub\\listing.txt ; ls > sub\\columns.txt");
  std::stringstream l, c;
  l << std::ifstream(dir + "/sub/listing.txt").rdbuf();
  c << std::ifstream(dir + "/sub/columns.txt").rdbuf();
  EXPECT_EQ(l.str().find('\x1b'), std::string::npos) << l.str();
  EXPECT_NE(l.str().find(" run*\n"), std::string::npos) << l.str();
  EXPECT_EQ(c.str(), "locked\nplain.txt\nrun\nsub\ntool.exe\n");
}

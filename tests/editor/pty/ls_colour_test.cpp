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
  std::string runAtTerminal(const std::string &line, std::vector<std::string> env = {}, int cols = 80) {
    PtySession s;
    Options opt;
    opt.cols = cols;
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

// The LS_COLORS of dircolors -b: directories, executables and archives in
// its colours, and no word about the kinds this listing does not draw.
TEST_F(LsColourPty, DircolorsValue) {
  std::ofstream(dir + "/pack.TAR") << "x";
  const std::string value =
      "LS_COLORS=rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
      "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32:*.tar=01;31:"
      "*.tgz=01;31:*~=00;90:";
  const std::string out = runAtTerminal("ls", {value});
  EXPECT_EQ(out.find("syntax error"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[01;34msub\x1b[0m/"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[01;32mrun\x1b[0m*"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[01;31mpack.TAR\x1b[0m"), std::string::npos) << out;
}

// Names that hold escape sequences, a newline or a tab reach the terminal
// with "?" for each control character, in every layout; the screen is
// neither cleared nor retitled.
TEST_F(LsColourPty, ControlCharactersInNamesAreShownAsQuestionMarks) {
  std::filesystem::remove_all(dir + "/sub");
  for (const char *n : {"plain.txt", "tool.exe", "run", "locked"}) std::filesystem::remove(dir + "/" + n);
  std::ofstream(dir + "/x\x1b[2J\x1b]0;owned\x07") << "x";
  std::ofstream(dir + "/new\nline\ttab") << "x";
  for (const char *line : {"ls", "ls -1", "ls -l"}) {
    const std::string out = runAtTerminal(line, {"LS_COLORS=fi=0:ec=0"});
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << line << ": " << out;
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << line << ": " << out;
    EXPECT_EQ(out.find('\t'), std::string::npos) << line << ": " << out;
    EXPECT_NE(out.find("new?line?tab"), std::string::npos) << line << ": " << out;
    EXPECT_NE(out.find("x?[2J?]0;owned?"), std::string::npos) << line << ": " << out;
  }
}

// On a wide terminal a long name takes one column of its own width and the
// others stay narrow: 45 characters and many short names still share lines.
TEST_F(LsColourPty, ALongNameKeepsTheColumnsOfTheOthers) {
  std::filesystem::remove_all(dir + "/sub");
  for (const char *n : {"plain.txt", "tool.exe", "run", "locked"}) std::filesystem::remove(dir + "/" + n);
  const std::string longName(45, 'L');
  std::ofstream(dir + "/" + longName) << "x";
  for (int i = 0; i < 60; ++i) std::ofstream(dir + "/f" + std::to_string(100 + i)) << "x";
  const std::string out = runAtTerminal("ls", {"LS_COLORS=fi=0:ec=0"}, 200);
  int lines = 0;
  for (char c : out) lines += c == '\n';
  // 61 names: 45 + 1 + 4 x 5 per line would hold 31 names in 200 columns.
  EXPECT_LE(lines, 4) << out;
  EXPECT_NE(out.find(longName), std::string::npos) << out;
}

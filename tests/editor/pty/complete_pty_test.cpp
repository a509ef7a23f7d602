// Completion through a terminal: Tab, the listing, cycling, command names.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/ptyharness.h"

namespace {

using namespace ptyh;

// Gives each test a directory of its own. A test creates its files with file() and then calls
// start(), which runs the shell inside that directory, so the candidates are exactly the files the
// test made.
class CompletePty : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovdos_cpty_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolves symbolic links, so that dir is the path the system reports for the working
    // directory.
    dir = std::filesystem::canonical(tmpl).string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void file(const std::string &name, int mode = 0644) {
    const std::string p = dir + "/" + name;
    // An ofstream does not create directories, so a name such as "bin/tovmyprog" needs its parent
    // made first.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << "";
    ::chmod(p.c_str(), mode);
  }
  testing::AssertionResult start() {
    Options opt;
    opt.cwd = dir;
    opt.env = {"PATH=" + dir + "/bin:/usr/bin:/bin"};
    if (auto r = s.start({tovdos(), "-Dprompt=$$ "}, opt); !r) return r;
    // The prompt alone is not enough: until the terminal is in raw mode, its driver would echo and
    // handle the keys itself. Each step returns early so that the failure names the wait that
    // broke.
    if (auto r = s.waitForText("$"); !r) return r;
    return s.waitForRawMode();
  }
  std::string current() const { return s.screen().line(s.screen().cursorRow()); }
  // Compares the whole cursor row, in which trailing blanks do not show; tests that care about a
  // blank look at the cursor column.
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
  // "ma" matches main.c and Makefile without regard to case, and they share nothing beyond it, so
  // the first Tab adds nothing.
  ASSERT_TRUE(s.send("edit ma\t"));
  ASSERT_TRUE(showsLine("$ edit ma"));
  const int row = s.screen().cursorRow();
  ASSERT_TRUE(s.send("\t"));
  // The listing takes the row below the old prompt and the new prompt the one after it, hence row
  // + 2.
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().cursorRow() == row + 2 && current() == "$ edit ma"; },
                          "the listing and the prompt again"));
  EXPECT_EQ(s.screen().line(row + 1), "main.c   Makefile");
  EXPECT_EQ(current(), "$ edit ma");
  // "mak" leaves one candidate, and the typed letters take on the spelling of the file's name.
  ASSERT_TRUE(s.send("k\t"));
  ASSERT_TRUE(showsLine("$ edit Makefile"));
  // "$ edit Makefile" fills columns 0 to 14 and the added blank column 15.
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
  // "$ type al" is nine cells wide: Esc restores the typed text and leaves no blank behind it.
  EXPECT_EQ(s.screen().cursorCol(), 9);
  ASSERT_TRUE(s.send(key::ctrl('o') + std::string(key::Enter)));
  ASSERT_TRUE(showsLine("$ type alpha1"));   // Enter takes the candidate, the line stays open
}

TEST_F(CompletePty, CommandNamesFromPath) {
  file("bin/tovmyprog", 0755);
  // Without an execute bit this file is no command, so "tovmy" has one candidate and is completed
  // with a blank.
  file("bin/tovmydata", 0644);
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.send("tovmy\t"));
  ASSERT_TRUE(showsLine("$ tovmyprog"));
  EXPECT_EQ(s.screen().cursorCol(), 12);
}

// A completed name reaches the program as that one name, whatever it
// holds, through sh and the own runner, in both encodings; nothing in it
// runs on Enter.
TEST_F(CompletePty, DangerousNamesReachTheProgramWhole) {
  // Each name starts with a letter of its own and "_", so two typed characters and a Tab pick out
  // exactly one file.
  const std::vector<std::string> names = {
      "a_x`touch PWNED`y.txt", "b_zz$(touch PWNED)", "c_yy;touch${IFS}PWNED", "d_a&b.txt",
      "e_semi;colon.txt",      "f_p|q",              "g_<in>out",             "h_(sub)",
      "i_it's",                "j_say\"hi\"",        "k_star*",               "l_what?",
      "m_[ab]",                "n_my docs",          "o_100%x%",              "p_bang!x",
      "q_tab\there",           "s_{a,b}",               "t_~tilde",
      "u_#hash",               "v_caret^",
  };
  for (const std::string &n : names) file(n);
  for (const std::vector<std::string> &config :
       {std::vector<std::string>{}, {"-Dstandalone=1"}, {"-Dencoding=utf8"}, {"-Dencoding=utf8", "-Dstandalone=1"}}) {
    PtySession t;
    Options opt;
    opt.cwd = dir;
    opt.env = {"PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {tovdos(), "-Dprompt=$$ "};
    args.insert(args.end(), config.begin(), config.end());
    ASSERT_TRUE(t.start(args, opt));
    ASSERT_TRUE(t.waitForText("$"));
    ASSERT_TRUE(t.waitForRawMode());
    for (const std::string &n : names) {
      // Waiting from this position keeps the output for an earlier name or another command from
      // satisfying the wait.
      const size_t mark = t.output().size();
      // The shell turns "%%" into "%", so printf receives "<%s>". The brackets mark both ends of
      // the argument: printf repeats its format for each one, so a name split in two would print
      // as two bracketed pieces. The echo of the typed line holds "<%%s>" and cannot match.
      ASSERT_TRUE(t.send("printf \"<%%s>\\n\" " + n.substr(0, 2) + "\t\r"));
      ASSERT_TRUE(t.waitForOutput("<" + n + ">", mark)) << n << ' ' << (config.empty() ? "" : config[0]);
    }
    // A built-in reads double quotes only.
    for (const char *n : {"b_", "c_", "d_", "e_", "f_", "g_", "h_", "i_", "k_", "n_", "o_", "p_", "s_", "u_"}) {
      const size_t mark = t.output().size();
      ASSERT_TRUE(t.send(std::string("if exist ") + n + "\t print found-" + n + "\r"));
      // The line break in front tells the command's output from the echo, where "found-" follows
      // "print ".
      ASSERT_TRUE(t.waitForOutput(std::string("\r\nfound-") + n, mark)) << n;
    }
    ASSERT_TRUE(t.send("exit\r"));
    EXPECT_TRUE(t.waitExit());
    // Looked for after the shell has ended, when all the names have been through both loops. The
    // shell runs in dir, so an executed "touch PWNED" would leave its file there.
    EXPECT_FALSE(std::filesystem::exists(dir + "/PWNED"));
  }
}

// Candidate rules at the terminal: into a completed directory, after "=",
// directories for cd, dot-files only when typed.
TEST_F(CompletePty, CandidateRules) {
  file("single/only.txt");
  file("subdir/x");
  file("subfile");
  file("data.bin");
  file(".hidden");
  ASSERT_TRUE(start());
  // The rows build on each other: the second Tab goes on from the line the first one left. The
  // later rows begin with Ctrl-U (0x15) to clear it. The literals are split after "\x15" because a
  // hex escape takes in every hex digit that follows, and the d or c would become part of it.
  const struct { const char *typed, *shown; } table[] = {
      {"cat sing\t", "$ cat single\\"},
      {"\t", "$ cat single\\only.txt"},
      {"\x15" "dd if=da\t", "$ dd if=data.bin"},
      {"\x15" "cd sub\t", "$ cd subdir\\"},
      {"\x15" "cat .h\t", "$ cat .hidden"},
  };
  for (const auto &row : table) {
    ASSERT_TRUE(s.send(row.typed));
    ASSERT_TRUE(showsLine(row.shown));
  }
  ASSERT_TRUE(s.send(key::ctrl('u') + "cat ~/su\t\t"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().contains("subdir/ subfile"); }, "the listing"));
  ASSERT_TRUE(s.send(key::ctrl('u') + "cat ~/\t\t"));
  ASSERT_TRUE(s.waitUntil([&] { return s.screen().contains("data.bin"); }, "the listing of ~/"));
  // An absence cannot be waited for, so the output has to come to rest before the screen is
  // searched.
  s.settle();
  EXPECT_FALSE(s.screen().contains(".hidden  ")) << s.describe();
  EXPECT_FALSE(s.screen().contains(" .hidden")) << s.describe();
}

}  // namespace

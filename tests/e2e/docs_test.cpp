// What the documents promise of the program itself: the sample start-up file
// does what it says, --help and help fit an 80-column terminal, and the man
// page lists the built-in commands as help does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/run.h"

namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ShellRun {
  e2e::RunResult result;
  std::string history;      // the history file it saved, "" when none
  int historyMode = 0;
  bool canary = false;      // a file that a value turned into a command would make
};

ShellRun runShell(e2e::Case c) {
  ShellRun run;
  e2e::CaseDirs dirs;
  std::string error;
  if (e2e::makeDirs(dirs, error) != 0) {
    run.result.error = error;
    return run;
  }
  run.result = e2e::runCase(c, TOVDOS_BINARY, dirs);
  const std::string hist = dirs.work + "/.tovdos_history";
  run.history = readFile(hist);
  struct stat st;
  if (::stat(hist.c_str(), &st) == 0) run.historyMode = st.st_mode & 0777;
  run.canary = ::access((dirs.work + "/canary").c_str(), F_OK) == 0;
  e2e::removeDirs(dirs);
  return run;
}

// Copied to ~/_tovmel, as it says, it turns on the options a Linux user
// wants, and UTF-8 exactly when the locale would mean Shift-JIS.
TEST(StartupSample, SetsWhatItSays) {
  const std::string sample = readFile(TOVDOS_SOURCE_DIR "/doc/_tovmel.sample");
  ASSERT_FALSE(sample.empty());
  // The guide's quick start shows it whole.
  EXPECT_NE(readFile(TOVDOS_SOURCE_DIR "/doc/guide.md").find("```text\n" + sample + "```\n"), std::string::npos)
      << "doc/guide.md does not show doc/_tovmel.sample as it is";
  struct Row {
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    const char *encoding;   // the line option prints for it, "" for none
  } rows[] = {
      {{{"LANG", "C"}}, {}, "encoding utf8\n"},
      {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP.SJIS"}}, {}, "encoding utf8\n"},
      {{{"LANG", "C.UTF-8"}}, {}, ""},
      {{{"LANG", "ja_JP.SJIS"}}, {}, ""},
      {{{"LANG", "C"}}, {"-Dencoding=sjis"}, "encoding sjis\n"},
      {{{"LANG", "x == x print > canary"}}, {}, ""},
      {{{"LANG", "'; print > canary ; '"}}, {}, ""},
  };
  for (const Row &row : rows) {
    e2e::Case c;
    c.name = row.env.back().second;
    c.env["LANG"] = std::nullopt;
    for (const auto &[k, v] : row.env) c.env[k] = v;
    c.args = row.args;
    c.files.push_back(e2e::FileSpec{"_tovmel", sample, 0644, false, ""});
    c.stdinText = "option\nprint `echo hi` ~\n";
    const ShellRun r = runShell(c);
    ASSERT_EQ(r.result.error, "") << c.name;
    EXPECT_EQ(r.result.status, 0) << c.name;
    EXPECT_EQ(r.result.err, "") << c.name;
    const std::string &out = r.result.out;
    for (const char *line : {"tilde (set)\n", "backquote (set)\n", "history (set)\n", "wrap (set)\n",
                             "histfilesize 1000\n"})
      EXPECT_NE(out.find(line), std::string::npos) << c.name << ": " << line << out;
    EXPECT_NE(out.find("\\.tovdos_history\n"), std::string::npos) << c.name << out;
    EXPECT_EQ(out.find("localekind"), std::string::npos) << c.name << out;
    if (*row.encoding) EXPECT_NE(out.find(row.encoding), std::string::npos) << c.name << out;
    else EXPECT_EQ(out.find("encoding "), std::string::npos) << c.name << out;
    EXPECT_NE(out.find("\nhi "), std::string::npos) << c.name << out;   // back-quotes
    EXPECT_EQ(r.history, "option\nprint `echo hi` ~\n") << c.name;
    EXPECT_EQ(r.historyMode, 0600) << c.name;
    EXPECT_FALSE(r.canary) << c.name;
  }
}

// A script whose first line is "#!PATH-OF-TOVDOS -f" runs by its name.
TEST(ScriptFile, RunsByNameWithAHashBangLine) {
  e2e::Case c;
  c.name = "#! script";
  c.files.push_back(e2e::FileSpec{"hello.cmd", std::string("#!") + TOVDOS_BINARY + " -f\nprint hello from %0 %1\n",
                                  0755, false, ""});
  c.args = {"-e", "./hello.cmd there"};
  const ShellRun r = runShell(c);
  ASSERT_EQ(r.result.error, "");
  EXPECT_EQ(r.result.out, "hello from ./hello.cmd there\n");
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.result.status, 0);
}

// The two texts a user reads first fit a terminal of 80 columns.
TEST(HelpTexts, FitEightyColumns) {
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"-e", "help"}}) {
    e2e::Case c;
    c.name = args.back();
    c.args = args;
    const ShellRun r = runShell(c);
    ASSERT_EQ(r.result.error, "");
    EXPECT_EQ(r.result.status, 0) << c.name;
    std::istringstream in(r.result.out);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      EXPECT_LE(line.size(), 80u) << c.name << ": " << line;
    }
    EXPECT_GT(lines, 5) << c.name;
  }
}

// "help" lists NAME and its summary; the man page has each as ".TP", ".B NAME"
// and the summary on the next line.
TEST(ManPage, ListsEveryBuiltIn) {
  e2e::Case c;
  c.name = "help";
  c.args = {"-e", "help"};
  const ShellRun r = runShell(c);
  ASSERT_EQ(r.result.error, "");
  std::istringstream in(r.result.out);
  std::vector<std::pair<std::string, std::string>> entries;
  std::string line;
  std::getline(in, line);   // what the list is
  while (std::getline(in, line)) {
    if (line.size() < 11 || line[0] == ' ' || line.find("  ") == std::string::npos) continue;
    const size_t gap = line.find(' ');
    entries.emplace_back(line.substr(0, gap), line.substr(10));
  }
  ASSERT_GT(entries.size(), 30u) << r.result.out;

  // The page's text with the roff escapes it uses here undone.
  std::string page = readFile(TOVDOS_SOURCE_DIR "/doc/tovdos.1");
  for (const auto &[from, to] : {std::pair<std::string, std::string>{"\\&", ""}, {"\\-", "-"}}) {
    for (size_t at; (at = page.find(from)) != std::string::npos;) page.replace(at, from.size(), to);
  }
  for (const auto &[name, summary] : entries)
    EXPECT_NE(page.find(".B " + name + "\n" + summary + "\n"), std::string::npos)
        << "doc/tovdos.1 does not list the built-in " << name << " as help does: " << summary;
}

}  // namespace

// The pictures of doc/images/ are what the shell draws: each row of the table
// below types at the shell in a terminal and the screen it leaves is drawn as
// SVG. The test fails when a picture differs from the file; "make docs-images"
// (TOVDOS_WRITE_IMAGES=1) writes the files instead.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/ptyharness.h"
#include "tests/pty/ptysvg.h"

namespace {

using namespace ptyh;
using key::ctrl;
namespace fs = std::filesystem;

// Keys, then a wait until the screen shows `shown` and the cursor's row
// reads `cursorLine`: the state the keys lead to. With `toProgram` the keys
// go to a program the step before started: they wait until it holds the
// terminal and sleeps, instead of waiting for the editor.
struct Step {
  std::string keys;
  std::string shown;
  std::string cursorLine;
  bool toProgram = false;
};

// Whether another process group than the shell's holds the terminal and a
// process of it sleeps: a program is running, past its start.
bool programHoldsTerminal(pid_t shell) {
  const std::string group = statField(shell, 8);   // tpgid
  if (group.empty() || group == "-1" || group == std::to_string(shell)) return false;
  for (const auto &e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (statField(pid, 5) == group && statField(pid, 3) == "S") return true;
  }
  return false;
}

struct File {
  File(const char *p, int m = 0644, const char *c = "") : path(p), mode(m), content(c) {}
  std::string path;      // under the home directory; a trailing / makes a directory
  int mode;
  std::string content;
};

struct Picture {
  const char *name;      // doc/images/NAME.svg
  const char *title;
  int rows, cols;
  std::vector<std::string> args;   // after the program's name
  std::vector<std::string> env;
  std::vector<File> files;
  std::vector<Step> steps;
};

// One row per picture. The shell starts in C:\home\ann (the drive C is the
// picture's own directory, Z the host's root, where PATH lies), with its
// banner and the default prompt.
const Picture pictures[] = {
    {"completion", "Tab completes, a second Tab lists", 8, 80, {}, {},
     {{"report-2025.txt"}, {"report-2026.txt"}, {"reports/"}, {"readme.md"}},
     {{"type rep\t", "type report", "C:\\home\\ann>type report"},
      {"\t", "reports\\", "C:\\home\\ann>type report"}}},
    {"ls-colours", "ls on a terminal: columns and colours", 8, 80, {}, {},
     {{"build.sh", 0755}, {"docs/"}, {"src/"}, {"notes.txt"}, {"Makefile"}, {"tools/"}, {"run", 0755}},
     {{"ls\r", "tools/", "C:\\home\\ann>"}}},
    {"history-search", "Ctrl-R searches the history as you type", 8, 80, {}, {},
     {{"notes.txt", 0644, "todo: write the guide\n"}},
     {{"grep -n todo notes.txt\r", "1:todo", "C:\\home\\ann>"},
      {"wc -l notes.txt\r", "1 notes.txt", "C:\\home\\ann>"},
      {ctrl('r') + "gr", "(search)'gr'", "C:\\home\\ann>(search)'gr': grep -n todo notes.txt"}}},
    {"wrapped-line", "With option +wrap a long line goes on over the rows below", 6, 80, {"-Dwrap"}, {},
     {},
     {{"echo a line longer than the screen is wide goes on over the row below it, and Enter runs it",
       "it, and Enter runs it", "w it, and Enter runs it"}}},
    {"stopped-job", "Ctrl-Z stops a program; jobs lists it, fg goes on with it", 8, 80, {}, {}, {},
     {{"sleep 300\r", "C:\\home\\ann>sleep 300", ""},
      {ctrl('z'), "Stopped", "C:\\home\\ann>", true},
      {"jobs\r", "C:\\home\\ann>jobs", "C:\\home\\ann>"}}},
};

void PrintTo(const Picture &p, std::ostream *os) { *os << p.name; }

// A wait for a condition that no output announces: asked again every few
// milliseconds while the output is read, within the usual time limit.
testing::AssertionResult waitPolling(PtySession &s, const std::function<bool()> &done, const std::string &what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline || s.exited())
      return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << s.describe();
    (void)s.waitUntil(done, what, 10);
  }
  return testing::AssertionSuccess();
}

const char *imageDir = TOVDOS_SOURCE_DIR "/doc/images";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DocImages : public testing::TestWithParam<Picture> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tovdos_img_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = fs::canonical(tmpl).string();
    home = root + "/home/ann";
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(root); }

  std::string root, home;
  PtySession s;
};

TEST_P(DocImages, MatchWhatTheShellDraws) {
  const Picture &p = GetParam();
  for (const File &f : p.files) {
    const std::string path = home + "/" + f.path;
    if (path.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    std::ofstream(path) << f.content;
    ::chmod(path.c_str(), f.mode);
  }
  Options opt;
  opt.rows = p.rows;
  opt.cols = p.cols;
  opt.cwd = home;
  opt.env = {"HOME=" + home, "TOVDOS_DRIVES=C=" + root + ";Z=/"};
  opt.env.insert(opt.env.end(), p.env.begin(), p.env.end());
  std::vector<std::string> argv = {tovdos()};
  argv.insert(argv.end(), p.args.begin(), p.args.end());
  ASSERT_TRUE(s.start(argv, opt));
  ASSERT_TRUE(s.waitForText("C:\\home\\ann>"));
  ASSERT_TRUE(s.waitForRawMode());
  for (const Step &step : p.steps) {
    if (step.toProgram)
      ASSERT_TRUE(waitPolling(s, [&] { return programHoldsTerminal(s.pid()); }, "a program at the terminal"));
    else
      ASSERT_TRUE(s.waitForRawMode());   // keys sent before it would be echoed by the terminal
    ASSERT_TRUE(s.send(step.keys));
    const Screen &sc = s.screen();
    ASSERT_TRUE(s.waitUntil(
        [&] { return sc.contains(step.shown) && sc.line(sc.cursorRow()) == step.cursorLine; },
        step.shown + " and the cursor on " + step.cursorLine));
  }
  s.settle();
  SvgOptions svg;
  svg.title = p.title;
  const std::string drawn = toSvg(s.screen(), svg);
  const std::string file = std::string(imageDir) + "/" + p.name + ".svg";
  if (const char *w = std::getenv("TOVDOS_WRITE_IMAGES"); w && *w) {
    fs::create_directories(imageDir);
    std::ofstream(file, std::ios::binary) << drawn;
    return;
  }
  EXPECT_TRUE(readFile(file) == drawn) << file << " is not what the shell draws now:\n"
                                   << s.screen().dump() << "Run make docs-images and look at the change.";
}

INSTANTIATE_TEST_SUITE_P(Pictures, DocImages, testing::ValuesIn(pictures),
                         [](const testing::TestParamInfo<Picture> &i) {
                           std::string n = i.param.name;
                           for (char &c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace

// The examples of the user guide run: every fenced block marked
// "tovdos-example" holds the lines of a script, a line "--- output" and what
// the script writes to standard output, and optionally a line "--- errors" and
// what it writes to standard error, then "--- status" and the exit status.
// A line "--- args WORD..." before the output gives the script its arguments.
// Each runs as "tovdos -f example.cmd WORD..." in a fresh directory, through
// the end-to-end runner; the exit status is compared only where it is shown.
// Each runs three times: in the runner's clean environment, and as a reader
// would run it, with the HOME and PATH of the caller, under LANG=C and under
// LANG=C.UTF-8. A line "--- harness" before the output keeps an example to
// the first run, for output that shows the runner's HOME or PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/run.h"

namespace {

struct Example {
  int line = 0;  // of the opening fence
  std::string input, out, err, status;
  std::vector<std::string> args;
  bool harnessOnly = false;
};

// The environments an example runs in; the first is the runner's own.
struct Setting {
  const char *name;
  bool user;            // HOME and PATH of the caller
  const char *lang;
};
const Setting settings[] = {
    {"the test environment", false, "C"},
    {"the caller's HOME and PATH, LANG=C", true, "C"},
    {"the caller's HOME and PATH, LANG=C.UTF-8", true, "C.UTF-8"},
};

const char *guideFile = TOVDOS_SOURCE_DIR "/doc/guide.md";

// 0, or -1 with a message naming the line.
int readExamples(const std::string &text, std::vector<Example> &examples, std::string &error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Example *ex = nullptr;
  std::string *into = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (!ex) {
      if (line == "```tovdos-example") {
        examples.push_back(Example{});
        examples.back().line = number;
        ex = &examples.back();
        into = &ex->input;
      }
      continue;
    }
    if (line == "```") {
      if (into == &ex->input) {
        error = "line " + std::to_string(ex->line) + ": example without \"--- output\"";
        return -1;
      }
      ex = nullptr;
    } else if (line == "--- harness" && into == &ex->input) {
      ex->harnessOnly = true;
    } else if (line == "--- output" && into == &ex->input) {
      into = &ex->out;
    } else if (line.rfind("--- args ", 0) == 0 && into == &ex->input) {
      if (e2e::splitWords(line.substr(9), ex->args) != 0) {
        error = "line " + std::to_string(number) + ": bad words after \"--- args\"";
        return -1;
      }
    } else if (line == "--- errors" && into != &ex->input && into != &ex->err && into != &ex->status) {
      into = &ex->err;
    } else if (line == "--- status" && into != &ex->input && into != &ex->status) {
      into = &ex->status;
    } else {
      *into += line + "\n";
    }
  }
  if (ex) {
    error = "line " + std::to_string(ex->line) + ": example not closed";
    return -1;
  }
  return 0;
}

TEST(Guide, ExamplesShowWhatTheyPrint) {
  std::ifstream in(guideFile, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << guideFile;
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<Example> examples;
  std::string error;
  ASSERT_EQ(readExamples(text.str(), examples, error), 0) << guideFile << ": " << error;
  EXPECT_GT(examples.size(), 0u) << "no example marked tovdos-example";

  for (const Example &ex : examples) {
    for (const Setting &set : settings) {
      if (set.user && ex.harnessOnly) continue;
      e2e::Case c;
      c.name = "doc/guide.md:" + std::to_string(ex.line) + ", " + set.name;
      c.args = {"-f", "example.cmd"};
      c.args.insert(c.args.end(), ex.args.begin(), ex.args.end());
      c.files.push_back(e2e::FileSpec{"example.cmd", ex.input, 0644, false, ""});
      c.env["LANG"] = set.lang;
      if (set.user) {
        for (const char *name : {"HOME", "PATH"}) {
          const char *v = std::getenv(name);
          if (v) c.env[name] = v;
          else c.env[name] = std::nullopt;
        }
      }
      e2e::CaseDirs dirs;
      ASSERT_EQ(e2e::makeDirs(dirs, error), 0) << error;
      const e2e::RunResult r = e2e::runCase(c, TOVDOS_BINARY, dirs);
      const e2e::Places places = e2e::placesFor(c, dirs);
      EXPECT_EQ(r.error, "") << c.name;
      EXPECT_FALSE(r.timedOut) << c.name;
      EXPECT_EQ(r.signal, 0) << c.name;
      const std::string out = e2e::expand(ex.out, places), err = e2e::expand(ex.err, places);
      if (!e2e::matches(out, r.out))
        ADD_FAILURE_AT(guideFile, ex.line) << "standard output of the example in " << set.name << "\n"
                                           << e2e::diff(out, r.out);
      if (!e2e::matches(err, r.err))
        ADD_FAILURE_AT(guideFile, ex.line) << "standard error of the example in " << set.name << "\n"
                                           << e2e::diff(err, r.err);
      if (!ex.status.empty() && ex.status != std::to_string(r.status) + "\n")
        ADD_FAILURE_AT(guideFile, ex.line) << "exit status " << r.status << " in " << set.name
                                           << ", the example shows " << ex.status;
      e2e::removeDirs(dirs);
    }
  }
}

}  // namespace

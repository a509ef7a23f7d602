// The runner's own tests: the case format, matching, and runs of /bin/sh.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "tests/e2e/run.h"

namespace {

// EXPECT_EQ rather than ASSERT_EQ, because an ASSERT can only return from a void function. A text
// that fails to parse thus marks the test failed and still hands back whatever the parser had
// filled in.
e2e::Case parsed(const std::string &text) {
  e2e::Case c;
  std::string error;
  EXPECT_EQ(e2e::parseCase(text, c, error), 0) << error;
  return c;
}

// Covers how section bodies turn into bytes: indentation and blank lines survive, and noeol takes
// off the final newline.
TEST(E2EFormat, SectionsAreExactBytes) {
  const e2e::Case c = parsed(
      "# a comment before the first section\n"
      "=== stdout\n"
      "a\n"
      "  indented\n"
      "\n"
      "=== stderr\n"
      "=== file x.txt noeol\n"
      "no newline\n"
      "=== stdin esc noeol\n"
      "\\e[2J\\tC:\\\\x\\x41\n");
  // The blank line before "=== stderr" belongs to stdout, hence two newlines at the end.
  EXPECT_EQ(c.out.text, "a\n  indented\n\n");
  EXPECT_EQ(c.err.text, "");
  // An empty section is still an expectation: the stream must then be empty.
  EXPECT_TRUE(c.err.checked);
  ASSERT_EQ(c.files.size(), 1u);
  EXPECT_EQ(c.files[0].content, "no newline");
  // With the C++ escaping undone, the body is \e[2J\tC:\\x\x41. The doubled backslash yields one
  // backslash and leaves the x after it literal, while \x41 becomes A.
  EXPECT_EQ(*c.stdinText, "\x1b[2J\tC:\\xA");
  EXPECT_EQ(c.status, 0);
}

TEST(E2EFormat, ArgsEnvStatusAndFlags) {
  const e2e::Case c = parsed(
      "=== args\n"
      "-e \"echo 'hi'  there\" C:\\dir ''\n"
      "a'b c'\"d\"\n"
      "=== env\n"
      "# comment\n"
      "FOO=a=b\n"
      "-HOME\n"
      "=== status\n"
      "3\n"
      "=== stdout ignore\n"
      "=== file bin/run mode=755\n"
      "=== dir empty\n"
      "=== link ln target\n"
      "=== absent gone.txt\n"
      "=== tmp-empty\n"
      "=== timeout\n"
      "5\n");
  // Five words from two lines: double quotes keep the single quotes and both spaces, an unquoted
  // backslash is literal, '' is an empty word, the line end separates words, and the adjoining a,
  // 'b c' and "d" join into one.
  const std::vector<std::string> want = {"-e", "echo 'hi'  there", "C:\\dir", "", "ab cd"};
  EXPECT_EQ(c.args, want);
  // Only the first = separates, so the value may contain more of them.
  EXPECT_EQ(*c.env.at("FOO"), "a=b");
  // A name present without a value tells buildEnv to remove the variable; a name that is absent
  // keeps the default.
  EXPECT_FALSE(c.env.at("HOME").has_value());
  EXPECT_EQ(c.status, 3);
  EXPECT_FALSE(c.out.checked);
  // Files, directories and links share one list, in the order of the text.
  ASSERT_EQ(c.files.size(), 3u);
  // The digits after mode= are read as octal.
  EXPECT_EQ(c.files[0].mode, 0755);
  EXPECT_TRUE(c.files[1].isDir);
  EXPECT_EQ(c.files[2].linkTarget, "target");
  EXPECT_EQ(c.absent, std::vector<std::string>{"gone.txt"});
  EXPECT_TRUE(c.tmpEmpty);
  EXPECT_EQ(c.timeoutSec, 5);
}

TEST(E2EFormat, BadCasesAreRejectedWithTheLine) {
  // Each text breaks one rule, among them: no text before the first section, no repeated section,
  // no absolute path or ".." in a file name, no LANG in env beside locales, and no expectation for
  // a locale that is not listed.
  const char *bad[] = {
      "stray text\n=== stdout\n",
      "=== stdot\n",
      "=== stdout\n=== stdout\n",
      "=== file /etc/passwd\n",
      "=== file ../up\n",
      "=== args\n\"open\n",
      "=== status\nzero\n",
      "=== env\nNOEQUALS\n",
      "=== env\n-FOO=bar\n",
      "=== stdout bogus\n",
      "=== locales\n",
      "=== locales\nC C.UTF-8\n",
      "=== locales\nC\n=== env\nLANG=C.UTF-8\n",
      "=== locales\nC\n=== stdout locale=C.UTF-8\n",
      "=== locales\nC\n=== stdout locale=C\n=== stdout locale=C\n",
  };
  for (const char *text : bad) {
    e2e::Case c;
    std::string error;
    EXPECT_EQ(e2e::parseCase(text, c, error), -1) << text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(E2EFormat, PlaceholdersAndDosForm) {
  const e2e::Places p{"/tmp/r/work", "/tmp/r/work", "/tmp/r/tmp", ""};
  // {{ANY}} must survive expansion because matches interprets it later. An unknown name such as
  // {{X}} is left as it stands too.
  EXPECT_EQ(e2e::expand("{{CASEDIR}} {{CASEDIR_DOS}}> {{TMP_DOS}} {{ANY}} {{X}}", p),
            "/tmp/r/work C:\\tmp\\r\\work> C:\\tmp\\r\\tmp {{ANY}} {{X}}");
  // Both drives contain the path; the deeper root wins, so the result is not C:\srv\data\a\b.
  EXPECT_EQ(e2e::dosForm("/srv/data/a/b", "C=/;D=/srv/data"), "D:\\a\\b");
  // The drive letter is raised to upper case, a slash at the end of the root is ignored, and the
  // root itself keeps one backslash.
  EXPECT_EQ(e2e::dosForm("/srv/data", "C=/;d=/srv/data/"), "D:\\");
  // A root matches whole path components only: /srv/data is no parent of /srv/database.
  EXPECT_EQ(e2e::dosForm("/srv/database", "C=/;D=/srv/data"), "C:\\srv\\database");
  // Outside the listed drives the path gets no letter, only backslashes.
  EXPECT_EQ(e2e::dosForm("/other", "D=/srv"), "\\other");
}

TEST(E2EMatch, AnyStaysWithinALine) {
  // The rows with one {{ANY}} show that it may stand for nothing but cannot cross a newline:
  // v{{ANY}} fits v1.2 but not v1 followed by a second line. With two of them, a1b2b3c fits
  // because the second can take 2b3.
  struct Row { const char *expected, *actual; bool match; } rows[] = {
      {"abc\n", "abc\n", true},
      {"abc\n", "abc", false},
      {"", "", true},
      {"v{{ANY}}\n", "v1.2\n", true},
      {"v{{ANY}}\n", "v1\n2\n", false},
      {"{{ANY}}: no such file.\n", "x.cmd: no such file.\n", true},
      {"a{{ANY}}b{{ANY}}c\n", "a1b2b3c\n", true},
      {"a{{ANY}}\nb\n", "a\nb\n", true},
      {"{{ANY}}", "", true},
      {"x{{ANY}}", "y", false},
  };
  for (const Row &r : rows) EXPECT_EQ(e2e::matches(r.expected, r.actual), r.match) << r.expected;
}

TEST(E2EDiff, ShowsInvisibleBytesAndLineEnds) {
  // The actual text has an escape, a tab, a byte above 0x7f and no final newline. The last byte,
  // \x41, is printable and so appears as A.
  const std::string d = e2e::diff("same\nold  \n", "same\n\x1b[2Jnew\t\x83\x41");
  EXPECT_NE(d.find("  same$"), std::string::npos) << d;
  EXPECT_NE(d.find("- old  $"), std::string::npos) << d;
  EXPECT_NE(d.find("+ \\x1b[2Jnew\\t\\x83A   (no newline at end)"), std::string::npos) << d;
  EXPECT_NE(e2e::diff("", "x\n").find("- (empty)"), std::string::npos);
}

// Runs the case text with /bin/sh in place of tovdos.
struct ShRun {
  e2e::Case c;
  e2e::CaseDirs d;
  e2e::RunResult r;
  std::vector<std::string> fails;
  // The whole run happens here, so a test only looks at the members afterwards. The directories
  // stay until the destructor, which lets a test examine d as well.
  explicit ShRun(const std::string &text) {
    c = parsed("=== argv0\nsh\n" + text);
    std::string error;
    EXPECT_EQ(e2e::makeDirs(d, error), 0) << error;
    r = e2e::runCase(c, "/bin/sh", d);
    fails = e2e::checkCase(c, d, r);
  }
  // Being in the destructor, this also runs when a failed ASSERT leaves the test early.
  ~ShRun() { e2e::removeDirs(d); }
};

TEST(E2ERunner, CleanEnvironmentFilesAndStdin) {
  // USER is not among the runner's defaults, so "unset" in the output shows that the caller's
  // environment is not passed on.
  ShRun run(
      "=== args\n"
      "-c 'pwd; echo \"$HOME|$TMP|$TMPDIR|$PATH|$TZ|$LANG|$FOO|${USER-unset}\"; cat data.txt; cat; "
      "echo oops >&2; touch made; exit 4'\n"
      "=== env\n"
      "FOO=in {{CASEDIR}}\n"
      "=== file data.txt\n"
      "at {{CASEDIR_DOS}}\n"
      "=== stdin noeol\n"
      "typed\n"
      "=== stdout noeol\n"
      "{{CASEDIR}}\n"
      "{{HOME}}|{{TMP}}|{{TMP}}|/usr/bin:/bin|UTC|C|in {{CASEDIR}}|unset\n"
      "at {{CASEDIR_DOS}}\n"
      "typed\n"
      "=== stderr\n"
      "oops\n"
      "=== status\n"
      "4\n"
      "=== after made\n"
      "=== absent data2.txt\n"
      "=== tmp-empty\n");
  // The message is evaluated only when the expectation fails, so fails[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(run.fails.empty()) << run.fails[0];
  EXPECT_EQ(run.d.work.rfind(run.d.root, 0), 0u);
  // The file and the expected output go through the same expansion, so an unexpanded placeholder
  // would match itself. This looks for the real drive path.
  EXPECT_NE(run.r.out.find("at C:\\"), std::string::npos) << run.r.out;
}

TEST(E2ERunner, ReportsEveryDifference) {
  ShRun run(
      "=== args\n"
      "-c 'echo out; echo err >&2; echo x > left; : > \"$TMP/t\"; exit 1'\n"
      "=== stdout\n"
      "other\n"
      "=== after left\n"
      "y\n"
      "=== after nothing\n"
      "=== absent left\n"
      "=== tmp-empty\n");
  // One failure for each of: status, stdout, stderr, the content of left, the missing file
  // "nothing", the presence of left, and the temp directory. The indexes below rely on the order
  // in which checkCase makes its checks. Stderr counts although the case has no section for it.
  ASSERT_EQ(run.fails.size(), 7u);
  EXPECT_NE(run.fails[0].find("expected 0, got 1"), std::string::npos) << run.fails[0];
  EXPECT_NE(run.fails[1].find("+ out$"), std::string::npos) << run.fails[1];
  EXPECT_NE(run.fails[2].find("+ err$"), std::string::npos) << run.fails[2];
  EXPECT_NE(run.fails[3].find("- y$"), std::string::npos) << run.fails[3];
  EXPECT_NE(run.fails[4].find("nothing is missing"), std::string::npos) << run.fails[4];
  EXPECT_NE(run.fails[5].find("left exists"), std::string::npos) << run.fails[5];
  EXPECT_NE(run.fails[6].find("not empty afterwards: t"), std::string::npos) << run.fails[6];
}

// Each locale is a run of its own with LANG set, its failures marked.
TEST(E2ERunner, LocalesRunTheCaseOnceEach) {
  const e2e::Case c = parsed(
      "=== argv0\nsh\n"
      "=== locales\nC\n# a comment\nC.UTF-8\n"
      "=== args\n-c 'echo $LANG; touch made'\n"
      "=== stdout\nC\n"
      "=== after made\n");
  EXPECT_EQ(c.locales, (std::vector<std::string>{"C", "C.UTF-8"}));
  // The expected output is C in both runs, so only the C.UTF-8 run fails.
  const std::vector<std::string> fails = e2e::runEach(c, "/bin/sh");
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].rfind("LANG=C.UTF-8: stdout differs", 0), 0u) << fails[0];
  EXPECT_NE(fails[0].find("+ C.UTF-8$"), std::string::npos) << fails[0];
  // An expectation of one locale's run in place of the common one.
  const e2e::Case each = parsed(
      "=== argv0\nsh\n"
      "=== locales\nC\nC.UTF-8\n"
      "=== args\n-c 'echo $LANG'\n"
      "=== stdout\nC\n"
      "=== stdout locale=C.UTF-8\nC.UTF-8\n");
  EXPECT_TRUE(e2e::runEach(each, "/bin/sh").empty());
}

TEST(E2ERunner, TimeLimitKillsTheWholeGroup) {
  const auto start = std::chrono::steady_clock::now();
  ShRun run(
      "=== args\n"
      "-c 'sleep 60 & echo started; wait'\n"
      "=== timeout\n"
      "1\n");
  EXPECT_TRUE(run.r.timedOut);
  // On a time-out the status and the streams are not compared, so there is a single failure, and
  // it carries the partial output.
  ASSERT_EQ(run.fails.size(), 1u);
  EXPECT_NE(run.fails[0].find("timed out after 1 s"), std::string::npos) << run.fails[0];
  EXPECT_NE(run.fails[0].find("+ started$"), std::string::npos) << run.fails[0];
  // Far below the 60 seconds of the sleep, yet roomy for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(E2ERunner, LeftoverChildDoesNotHoldTheRun) {
  // A background child that keeps the output open is killed once the shell ends.
  const auto start = std::chrono::steady_clock::now();
  ShRun run(
      "=== args\n"
      "-c 'sleep 60 & echo done'\n"
      "=== stdout\n"
      "done\n");
  EXPECT_TRUE(run.fails.empty()) << run.fails[0];
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(E2ERunner, SignalAndMissingProgram) {
  // $$ is the shell's own process id, so the program itself dies of the signal.
  ShRun run("=== args\n-c 'kill -TERM $$'\n");
  ASSERT_EQ(run.fails.size(), 1u);
  EXPECT_NE(run.fails[0].find("killed by signal 15"), std::string::npos) << run.fails[0];

  e2e::Case c;
  e2e::CaseDirs d;
  std::string error;
  ASSERT_EQ(e2e::makeDirs(d, error), 0);
  // The program is checked before the fork, so this shows up as r.error and not as an exit status.
  const e2e::RunResult r = e2e::runCase(c, "/nonexistent/tovdos", d);
  EXPECT_NE(r.error.find("cannot run /nonexistent/tovdos"), std::string::npos) << r.error;
  e2e::removeDirs(d);
}

TEST(E2ERunner, FileModesLinksAndCleanup) {
  std::string root;
  {
    // The script ends by taking all permissions from a directory, which removeDirs has to cope
    // with.
    ShRun run(
        "=== args\n"
        "-c 'test -x bin/run && test -d empty && test -L ln && readlink ln && chmod 000 empty'\n"
        "=== file bin/run mode=700\n"
        "=== dir empty\n"
        "=== link ln {{CASEDIR}}/bin/run\n"
        "=== stdout\n"
        "{{CASEDIR}}/bin/run\n");
    EXPECT_TRUE(run.fails.empty()) << run.fails[0];
    // Copied because run, and its directories with it, are gone at the end of this block.
    root = run.d.root;
  }
  struct stat st;
  EXPECT_NE(::stat(root.c_str(), &st), 0) << "left behind: " << root;
}

}  // namespace

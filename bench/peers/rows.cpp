/*
 * Builds the commands for the start-up, script, listing and brace rows, has them measured, and
 * turns the results into table lines. Each row function lists its programs as sides, each with a
 * check of what its run produced, and passes them to Bench::measure. The outcomes are then read by
 * position, so the order of a sides list and the indexes used after it must change together.
 * Scripts, expected output and captured output share the scratch directory, where every command
 * also runs, so scripts are named by relative paths.
 */
#include "rows.h"

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "workloads.h"

namespace peers {

namespace {

// The row names spell these sizes out as text ("200k", "20k", "65536 words"), so a new value needs
// a new name too.
constexpr int kScriptLines = 200000;
constexpr int kLoopWords = 100000;
constexpr int kListingFiles = 20000;
constexpr int kBraceGroups = 16;

// tovdos in one encoding mode on a script, its output to a pipe.
Side tovdosIn(const Setup &s, const char *mode, const std::string &script,
              const std::string &want) {
  Command c = s.cmd({s.tovdos, std::string("-Dencoding=") + mode, "-f", script},
                    std::string("tov-") + mode);
  // The parent drains the pipe and stores the text in c.out after the clock has stopped, so the
  // check reads a file here as well.
  c.pipeOut = true;
  return {std::string("tovdos ") + mode, c, {}, expectStdoutAs(want), {}, {}};
}

// The three sides of a script row: tovdos utf8, tovdos sjis, dash; and its
// lines: each mode against dash, and the modes against each other.
void scriptRows(const Bench &b, Table &t, const std::string &name, std::vector<Side> &sides) {
  // The modes are compared within 5%, closer than the noise of a few runs:
  // on the median of many rounds' ratios of processor time.
  const std::vector<Outcome> o = b.measure(sides, 25);
  // A limit of 1.0 asks tovdos to be no slower than dash; 1.5 on memory lets it peak at 3000 kB
  // where dash peaks at 2000.
  t.ratioRow(name + ", utf8 vs dash", o[0], o[2], 1.0);
  t.ratioRow(name + ", sjis vs dash", o[1], o[2], 1.0);
  t.ratioRow("  peak memory vs dash, utf8", o[0], o[2], 1.5, true);
  t.ratioRow("  peak memory vs dash, sjis", o[1], o[2], 1.5, true);
  // The ratio is first over second, so sjis goes first here to match the label.
  t.balanceRow("  sjis / utf8", o[1], o[0], 0.05);
}

}  // namespace

// The tag alone names the output files: "tov" gives tov.out and tov.err. Sides measured together
// need different tags, or one would overwrite what the other's check reads.
Command Setup::cmd(std::vector<std::string> argv, const std::string &tag) const {
  Command c;
  c.argv = std::move(argv);
  c.cwd = dir;
  c.out = dir + "/" + tag + ".out";
  c.err = dir + "/" + tag + ".err";
  c.env = env;
  return c;
}

void startupRows(const Setup &s, const Bench &b, Table &t) {
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-e", "print hi"}, "tov"), {}, expectStdout("hi\n"), {}, {}},
      {"dash", s.cmd({s.dash, "-c", "echo hi"}, "dash"), {}, expectStdout("hi\n"), {}, {}},
      {"bash", s.cmd({s.bash, "-c", "echo hi"}, "bash"), {}, expectStdout("hi\n"), {}, {}},
  };
  // One measurement serves both peers: the same tovdos numbers in o[0] are set against dash and
  // then against bash.
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("start-up+exit  -e vs dash -c", o[0], o[1], 1.0);
  t.ratioRow("  peak memory vs dash", o[0], o[1], 1.5, true);
  t.ratioRow("start-up+exit  -e vs bash -c", o[0], o[2], 1.0);
  t.ratioRow("  peak memory vs bash", o[0], o[2], 1.5, true);
}

void interpretRows(const Setup &s, const Bench &b, Table &t) {
  const Scripts to{s.path("interp-utf8.cmd"), s.path("interp-sjis.cmd"), s.path("interp.sh")};
  const Expected want = makeInterpretScripts(to, kScriptLines);
  Command dash = s.cmd({s.dash, "interp.sh"}, "dash");
  dash.pipeOut = true;
  // dash is held to the utf8 expectation, so its script has to print the same bytes as the utf8
  // one.
  std::vector<Side> sides = {tovdosIn(s, "utf8", "interp-utf8.cmd", want.utf8),
                             tovdosIn(s, "sjis", "interp-sjis.cmd", want.sjis),
                             {"dash", dash, {}, expectStdoutAs(want.utf8), {}, {}}};
  scriptRows(b, t, "interpret 200k lines to a pipe", sides);
}

namespace {

// One foreach row: the same loop in each mode and as dash's for.
void loopRow(const Setup &s, const Bench &b, Table &t, const std::string &name,
             const std::string &tag, bool japanese) {
  const Scripts to{s.path(tag + "-utf8.cmd"), s.path(tag + "-sjis.cmd"), s.path(tag + ".sh")};
  const Expected want = makeLoopScripts(to, kLoopWords, japanese);
  // A three-word loop shows that foreach runs its body at all.
  auto probe = [&s]() -> std::string {
    writeFile(s.path("probe.cmd"), "foreach w (w0 w1 w2)\nprint %w%\nend\n");
    Side side{"tovdos", s.cmd({s.tovdos, "-f", "probe.cmd"}, "probe"), {},
              expectStdout("w0\nw1\nw2\n"), {}, {}};
    // The probe calls run directly rather than through Bench, so it is neither pinned nor counted
    // among the timed runs.
    const std::string bad = verdict(side, run(side.cmd, 10), 10);
    return bad.empty() ? "" : "three-word loop: " + bad;
  };
  Command dash = s.cmd({s.dash, tag + ".sh"}, "dash");
  dash.pipeOut = true;
  std::vector<Side> sides = {tovdosIn(s, "utf8", tag + "-utf8.cmd", want.utf8),
                             tovdosIn(s, "sjis", tag + "-sjis.cmd", want.sjis),
                             {"dash", dash, {}, expectStdoutAs(want.utf8), {}, {}}};
  // Both modes get the probe; dash, the yardstick, goes without one.
  sides[0].probe = probe;
  sides[1].probe = probe;
  scriptRows(b, t, name, sides);
}

}  // namespace

void loopRows(const Setup &s, const Bench &b, Table &t) {
  // The tags keep the scripts of the two loops in separate files.
  loopRow(s, b, t, "foreach 100k words to a pipe", "loop", true);
  loopRow(s, b, t, "foreach 100k ASCII words to a pipe", "loop-ascii", false);
}

// The listing must name every file; with -t, tovdos's stamps must not grow.
std::function<std::string(const Side &)> expectListing(bool longForm, bool byTime) {
  // Captures by value, because the returned check outlives this call.
  return [longForm, byTime](const Side &side) -> std::string {
    const std::string text = readFile(side.cmd.out);
    // A long listing has one file a line, and a "total" line is not counted because it lacks
    // "file". The short form may put several names on a line, so words are counted instead.
    const long n = longForm ? countLinesWith(text, "file") : countWordsStarting(text, "file");
    if (n != kListingFiles)
      return side.who + " listed " + std::to_string(n) + " of " +
             std::to_string(kListingFiles) + " files";
    // The order is tested just for a side named exactly "tovdos"; renaming that side would switch
    // the test off.
    if (!byTime || side.who != "tovdos") return "";
    // Fixed width with the largest unit first makes text order equal time order: "2024-03-09
    // 10:05" sorts before "2024-03-10 09:00".
    static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d");
    std::string last;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::smatch m;
      // The match keeps iterators into this string, so it must be a named one that lives while m
      // is read.
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!std::regex_search(line, m, stamp)) return "";  // a format we do not read
      // Equal stamps pass, as files made within the same minute share one.
      if (!last.empty() && m.str() > last) return "tovdos -lt: not newest first";
      last = m.str();
    }
    return "";
  };
}

void listingRows(const Setup &s, const Bench &b, Table &t) {
  std::string lsError;
  if (s.ls.empty()) lsError = "ls";
  else if (readFile(s.path("lsversion.out")).find("GNU coreutils") == std::string::npos)
    lsError = "GNU ls";
  // Without the files no form can run, so one line stands for all three.
  if (makeListingDir(s.path("files"), kListingFiles) != 0) {
    t.missing("ls of 20k files", "could not create the files in " + s.dir);
    return;
  }
  struct Form {
    const char *name, *flags;
    bool longForm, byTime;
    double target;
  };
  const Form forms[] = {{"ls     20k files vs GNU ls", "", false, false, 1.0},
                        {"ls -l  20k files vs GNU ls -l", "-l", true, false, 0.6},
                        {"ls -lt 20k files vs GNU ls -lt", "-lt", true, true, 0.6}};
  for (const Form &f : forms) {
    const std::string flags = *f.flags ? std::string(f.flags) + " " : "";
    Command tov = s.cmd({s.tovdos, "-e", "ls " + flags + "files >ls-tov.txt"}, "tov");
    Command gnu = s.cmd({s.ls}, "ls");
    // An empty flag must not be pushed: ls would take "" as the name of a file to list.
    if (*f.flags) gnu.argv.push_back(f.flags);
    gnu.argv.push_back("files");
    // tovdos writes the listing through its own redirection; ls gets its file from us.
    const std::string file = s.path("ls-tov.txt");
    auto listing = expectListing(f.longForm, f.byTime);
    // Removing the old listing before each run keeps a run that wrote nothing from passing on the
    // previous run's file.
    Side tovSide{"tovdos", tov, [file]() { std::remove(file.c_str()); },
                 [listing, file](const Side &side) -> std::string {
                   const std::string stray = readFile(side.cmd.out);
                   if (!stray.empty()) return "tovdos printed \"" + firstLine(stray) + "\"";
                   // The shared check reads cmd.out, so it gets a copy of the side that points at
                   // the redirected file.
                   Side written = side;
                   written.cmd.out = file;
                   return listing(written);
                 },
                 {}, {}};
    std::vector<Side> sides = {tovSide, {"ls", gnu, {}, listing, {}, {}}};
    if (!lsError.empty()) {
      // The side stays in the list under the name of what is lacking, so o[1] still exists for the
      // ratio line.
      sides[1].who = lsError;
      sides[1].cmd.argv.clear();  // reported as not installed
    }
    const std::vector<Outcome> o = b.measure(sides);
    // With a target of 0.6, tovdos has 60 ms where ls takes 100.
    t.ratioRow(f.name, o[0], o[1], f.target);
  }
}

void braceRow(const Setup &s, const Bench &b, Table &t) {
  const std::string groups = braceGroups(kBraceGroups);
  // Each group doubles the count, so 16 groups must give 1 << 16 = 65536 words.
  const long words = 1L << kBraceGroups;
  // The timed line prints to the null device; the probe prints to a file and
  // counts the words, so an expansion that does nothing is not timed.
  auto probe = [&s, groups, words]() -> std::string {
    Side side{"tovdos", s.cmd({s.tovdos, "-Dbracexp", "-e", "print " + groups + " >brace.txt"},
                              "probe"),
              {}, expectStdout(""), {}, {}};
    const std::string bad = verdict(side, run(side.cmd, 30), 30);
    if (!bad.empty()) return bad;
    // An empty prefix matches every word, so this counts them all.
    const long n = countWordsStarting(readFile(s.path("brace.txt")), "");
    if (n != words)
      return "tovdos expanded to " + std::to_string(n) + " words, not " + std::to_string(words);
    return "";
  };
  // Each shell does its own redirection inside the timed line, so the captured output must be
  // empty on both sides.
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-Dbracexp", "-e", "print " + groups + " >nul"}, "tov"),
       {}, expectStdout(""), probe, {}},
      {"bash", s.cmd({s.bash, "-c", "echo " + groups + " >/dev/null"}, "bash"), {},
       expectStdout(""), {}, {}},
  };
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("brace 16 groups (65536 words) vs bash", o[0], o[1], 1.0);
}

}  // namespace peers

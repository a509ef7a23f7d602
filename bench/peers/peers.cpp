// peer_bench: tovdos beside the shells and tools its users know (dash, bash,
// GNU ls). Each row runs tovdos and its peer on the same work, interleaved,
// several times, and prints the ratio of the medians with the row's target.
//
//   peer_bench [--tovdos PATH] [--runs N] [--timeout SEC] [--only WORD] [--keep]
//
// A tovdos run that fails (non-zero status, anything on standard error, or
// output other than expected) is not timed: its row says why instead.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "spawn.h"
#include "workloads.h"

#ifndef TOVDOS_PATH
#define TOVDOS_PATH "tovdos"
#endif

using namespace peers;

namespace {

constexpr int kScriptLines = 200000;
constexpr int kLoopWords = 100000;
constexpr int kListingFiles = 20000;
constexpr int kBraceGroups = 16;
constexpr int kHistorySmall = 10000;
constexpr int kHistoryLarge = 100000;
// Cost beyond start-up of ten times the entries: 10x is linear, n log n about
// 12x, quadratic 100x; up to twice linear passes, for the noise in small times.
constexpr double kLinearLimit = 20;

// ---- checking a run ------------------------------------------------------------

std::string firstLine(const std::string &text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 60) line = line.substr(0, 57) + "...";
  return line;
}

long countWordsStarting(const std::string &text, const std::string &prefix) {
  long n = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start && text.compare(start, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

long countLinesWith(const std::string &text, const std::string &part) {
  long n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (text.substr(pos, end - pos).find(part) != std::string::npos) ++n;
    pos = end + 1;
  }
  return n;
}

// One program of a row: how to run it, what to reset before each run
// (untimed), and what its run must have produced.
struct Side {
  std::string who;
  Command cmd;
  std::function<void()> before;
  // "" when the run did its work; else why not. Reads cmd.out and cmd.err.
  std::function<std::string(const Side &)> check;
  // Run once before timing to prove the feature works (may be empty).
  std::function<std::string()> probe;
};

// Status, standard error, then the row's own test.
std::string verdict(const Side &side, const Sample &s, int timeoutSec) {
  if (!s.failure.empty()) return s.failure;
  if (s.timedOut) return side.who + " timed out after " + std::to_string(timeoutSec) + " s";
  const std::string err = side.cmd.err.empty() ? "" : readFile(side.cmd.err);
  if (!err.empty()) return side.who + " printed errors: " + firstLine(err);
  if (s.status != 0) return side.who + " exit status " + std::to_string(s.status);
  return side.check ? side.check(side) : "";
}

std::function<std::string(const Side &)> expectStdout(const std::string &want) {
  return [want](const Side &side) -> std::string {
    const std::string got = readFile(side.cmd.out);
    if (got == want) return "";
    if (got.empty()) return side.who + " printed nothing (expected \"" + firstLine(want) + "\")";
    return side.who + " printed \"" + firstLine(got) + "\"" +
           (got.size() > 60 ? " (" + std::to_string(got.size()) + " bytes)" : "");
  };
}

// ---- measuring -------------------------------------------------------------------

struct Outcome {
  std::string error;  // why there are no numbers
  double ms = 0;      // median wall time
  double kb = 0;      // median peak resident set
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Bench {
 public:
  Bench(int runs, int timeoutSec) : runs_(runs), timeout_(timeoutSec) {}

  // Warms every side up once (which also checks it), then runs the working
  // sides in rounds, rotating their order, so noise falls on all of them.
  std::vector<Outcome> measure(std::vector<Side> &sides, int minRounds = 0) const {
    std::vector<Outcome> out(sides.size());
    double slowest = 0;
    for (size_t i = 0; i < sides.size(); ++i) {
      if (sides[i].cmd.argv.empty() || sides[i].cmd.argv[0].empty()) {
        out[i].error = sides[i].who + " is not installed";
        continue;
      }
      if (sides[i].probe) out[i].error = sides[i].probe();
      if (!out[i].error.empty()) continue;
      if (sides[i].before) sides[i].before();
      const Sample s = run(sides[i].cmd, timeout_);
      out[i].error = verdict(sides[i], s, timeout_);
      if (out[i].error.empty()) slowest = std::max(slowest, s.ms);
    }
    // Quick rows are noisy, so they get more rounds; very slow ones fewer.
    int rounds = runs_;
    if (slowest < 30) rounds = runs_ * 3;
    else if (slowest > 5000) rounds = std::min(runs_, 3);
    rounds = std::max(rounds, minRounds);

    std::vector<std::vector<double>> ms(sides.size()), kb(sides.size());
    for (int r = 0; r < rounds; ++r) {
      for (size_t k = 0; k < sides.size(); ++k) {
        const size_t i = (k + r) % sides.size();
        if (!out[i].error.empty()) continue;
        if (sides[i].before) sides[i].before();
        const Sample s = run(sides[i].cmd, timeout_);
        const std::string bad = verdict(sides[i], s, timeout_);
        if (!bad.empty()) {
          out[i].error = "run " + std::to_string(r + 2) + ": " + bad;
          continue;
        }
        ms[i].push_back(s.ms);
        kb[i].push_back(static_cast<double>(s.maxrssKb));
      }
    }
    for (size_t i = 0; i < sides.size(); ++i) {
      if (!out[i].error.empty()) continue;
      out[i].ms = median(ms[i]);
      out[i].kb = median(kb[i]);
    }
    return out;
  }

 private:
  int runs_;
  int timeout_;
};

// ---- the table ---------------------------------------------------------------------

std::string fmtMs(double ms) {
  char b[32];
  if (ms >= 10000) std::snprintf(b, sizeof b, "%.2f s", ms / 1000);
  else if (ms >= 100) std::snprintf(b, sizeof b, "%.0f ms", ms);
  else if (ms >= 10) std::snprintf(b, sizeof b, "%.1f ms", ms);
  else std::snprintf(b, sizeof b, "%.2f ms", ms);
  return b;
}

std::string fmtKb(double kb) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", kb / 1024);
  return b;
}

std::string fmtRatio(double r) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2fx", r);
  return b;
}

struct Table {
  struct Line {
    std::string name, tov, peer, ratio, target, mark;
  };
  std::vector<Line> lines;
  int misses = 0;

  void add(Line l) {
    if (l.mark.rfind("MISS", 0) == 0) ++misses;
    lines.push_back(std::move(l));
  }

  // A row of two measurements against a target ratio. memory: compare peak
  // resident sets instead of times.
  void ratioRow(const std::string &name, const Outcome &t, const Outcome &p, double limit,
                bool memory = false) {
    const std::string target = "<=" + fmtRatio(limit);
    if (!t.error.empty()) return add({name, "n/a: " + t.error, "", "", target, "-"});
    if (!p.error.empty()) return add({name, fmt(t, memory), "n/a: " + p.error, "", target, "-"});
    const double a = memory ? t.kb : t.ms, b = memory ? p.kb : p.ms;
    const double r = b > 0 ? a / b : 0;
    const std::string mark = r <= limit ? "ok" : "MISS by " + fmtRatio(r / limit);
    // Time rows also show the peak memory of both, for information.
    add({name, fmt(t, memory), fmt(p, memory), fmtRatio(r), target,
         memory ? mark : withNote(mark, "peak " + fmtKb(t.kb) + " / " + fmtKb(p.kb))});
  }

  static std::string withNote(const std::string &mark, const std::string &note) {
    return mark + std::string(mark.size() < 14 ? 15 - mark.size() : 2, ' ') + note;
  }

  static std::string fmt(const Outcome &o, bool memory) {
    return memory ? fmtKb(o.kb) : fmtMs(o.ms);
  }

  void print() const {
    size_t w[5] = {4, 6, 4, 5, 6};
    for (const Line &l : lines) {
      w[0] = std::max(w[0], l.name.size());
      if (l.peer.empty() && l.tov.rfind("n/a", 0) == 0) continue;  // spans the columns
      w[1] = std::max(w[1], l.tov.size());
      w[2] = std::max(w[2], l.peer.size());
      w[3] = std::max(w[3], l.ratio.size());
      w[4] = std::max(w[4], l.target.size());
    }
    auto row = [&](const Line &l) {
      if (l.peer.empty() && l.tov.rfind("n/a", 0) == 0) {
        std::printf("%-*s  %s\n", int(w[0]), l.name.c_str(), l.tov.c_str());
        return;
      }
      std::printf("%-*s  %*s  %*s  %*s  %-*s  %s\n", int(w[0]), l.name.c_str(), int(w[1]),
                  l.tov.c_str(), int(w[2]), l.peer.c_str(), int(w[3]), l.ratio.c_str(),
                  int(w[4]), l.target.c_str(), l.mark.c_str());
    };
    row({"row", "tovdos", "peer", "ratio", "target", "verdict"});
    std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + w[4] + 20, '-').c_str());
    for (const Line &l : lines) row(l);
  }
};

// ---- the rows ------------------------------------------------------------------------

struct Setup {
  std::string tovdos, dash, bash, ls;
  std::string dir;  // scratch directory, also HOME and the working directory
  std::vector<std::string> env;

  Command cmd(std::vector<std::string> argv, const std::string &tag) const {
    Command c;
    c.argv = std::move(argv);
    c.cwd = dir;
    c.out = dir + "/" + tag + ".out";
    c.err = dir + "/" + tag + ".err";
    c.env = env;
    return c;
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
};

void startupRows(const Setup &s, const Bench &b, Table &t) {
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-e", "print hi"}, "tov"), {}, expectStdout("hi\n"), {}},
      {"dash", s.cmd({s.dash, "-c", "echo hi"}, "dash"), {}, expectStdout("hi\n"), {}},
      {"bash", s.cmd({s.bash, "-c", "echo hi"}, "bash"), {}, expectStdout("hi\n"), {}},
  };
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("start-up+exit  -e vs dash -c", o[0], o[1], 1.2);
  t.ratioRow("  peak memory vs dash", o[0], o[1], 2.0, true);
  t.ratioRow("start-up+exit  -e vs bash -c", o[0], o[2], 1.2);
  t.ratioRow("  peak memory vs bash", o[0], o[2], 2.0, true);
}

void interpretRow(const Setup &s, const Bench &b, Table &t) {
  const std::string want =
      makeInterpretScripts(s.path("interp.cmd"), s.path("interp.sh"), kScriptLines);
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-f", "interp.cmd"}, "tov"), {}, expectStdout(want), {}},
      {"dash", s.cmd({s.dash, "interp.sh"}, "dash"), {}, expectStdout(want), {}},
  };
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("interpret 200k lines  -f vs dash", o[0], o[1], 1.0);
}

void loopRow(const Setup &s, const Bench &b, Table &t) {
  makeLoopScripts(s.path("loop.cmd"), s.path("loop.sh"), kLoopWords);
  // A three-word loop printing to standard output shows that foreach runs its body.
  auto probe = [&s]() -> std::string {
    writeFile(s.path("probe.cmd"), "foreach w (w0 w1 w2)\nprint %w%\nend\n");
    Side side{"tovdos", s.cmd({s.tovdos, "-f", "probe.cmd"}, "probe"), {},
              expectStdout("w0\nw1\nw2\n"), {}};
    const std::string bad = verdict(side, run(side.cmd, 10), 10);
    return bad.empty() ? "" : "three-word loop: " + bad;
  };
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-f", "loop.cmd"}, "tov"), {}, expectStdout("done\n"), probe},
      {"dash", s.cmd({s.dash, "loop.sh"}, "dash"), {}, expectStdout("done\n"), {}},
  };
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("foreach 100k words vs dash for", o[0], o[1], 1.0);
}

// The listing must name every file; with -t, tovdos's stamps must not grow.
std::function<std::string(const Side &)> expectListing(bool longForm, bool byTime) {
  return [longForm, byTime](const Side &side) -> std::string {
    const std::string text = readFile(side.cmd.out);
    const long n = longForm ? countLinesWith(text, "file") : countWordsStarting(text, "file");
    if (n != kListingFiles)
      return side.who + " listed " + std::to_string(n) + " of " +
             std::to_string(kListingFiles) + " files";
    if (!byTime || side.who != "tovdos") return "";
    static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d");
    std::string last;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::smatch m;
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!std::regex_search(line, m, stamp)) return "";  // a format we do not read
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
  if (makeListingDir(s.path("files"), kListingFiles) != 0) {
    t.add({"ls of 20k files", "n/a: could not create the files in " + s.dir, "", "", "", "-"});
    return;
  }
  struct Form {
    const char *name, *flags;
    bool longForm, byTime;
  };
  const Form forms[] = {{"ls     20k files vs GNU ls", "", false, false},
                        {"ls -l  20k files vs GNU ls -l", "-l", true, false},
                        {"ls -lt 20k files vs GNU ls -lt", "-lt", true, true}};
  for (const Form &f : forms) {
    const std::string flags = *f.flags ? std::string(f.flags) + " " : "";
    Command tov = s.cmd({s.tovdos, "-e", "ls " + flags + "files >ls-tov.txt"}, "tov");
    Command gnu = s.cmd({s.ls}, "ls");
    if (*f.flags) gnu.argv.push_back(f.flags);
    gnu.argv.push_back("files");
    // tovdos writes the listing through its own redirection; ls gets its file from us.
    const std::string file = s.path("ls-tov.txt");
    auto listing = expectListing(f.longForm, f.byTime);
    Side tovSide{"tovdos", tov, [file]() { std::remove(file.c_str()); },
                 [listing, file](const Side &side) -> std::string {
                   const std::string stray = readFile(side.cmd.out);
                   if (!stray.empty()) return "tovdos printed \"" + firstLine(stray) + "\"";
                   Side written = side;
                   written.cmd.out = file;
                   return listing(written);
                 },
                 {}};
    std::vector<Side> sides = {tovSide, {"ls", gnu, {}, listing, {}}};
    if (!lsError.empty()) {
      sides[1].who = lsError;
      sides[1].cmd.argv.clear();  // reported as not installed
    }
    const std::vector<Outcome> o = b.measure(sides);
    t.ratioRow(f.name, o[0], o[1], 1.5);
  }
}

void braceRow(const Setup &s, const Bench &b, Table &t) {
  const std::string groups = braceGroups(kBraceGroups);
  const long words = 1L << kBraceGroups;
  // The timed line prints to the null device; the probe prints to a file and
  // counts the words, so an expansion that does nothing is not timed.
  auto probe = [&s, groups, words]() -> std::string {
    Side side{"tovdos", s.cmd({s.tovdos, "-Dbracexp", "-e", "print " + groups + " >brace.txt"},
                              "probe"),
              {}, expectStdout(""), {}};
    const std::string bad = verdict(side, run(side.cmd, 30), 30);
    if (!bad.empty()) return bad;
    const long n = countWordsStarting(readFile(s.path("brace.txt")), "");
    if (n != words)
      return "tovdos expanded to " + std::to_string(n) + " words, not " + std::to_string(words);
    return "";
  };
  std::vector<Side> sides = {
      {"tovdos", s.cmd({s.tovdos, "-Dbracexp", "-e", "print " + groups + " >nul"}, "tov"),
       {}, expectStdout(""), probe},
      {"bash", s.cmd({s.bash, "-c", "echo " + groups + " >/dev/null"}, "bash"), {},
       expectStdout(""), {}},
  };
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow("brace 16 groups (65536 words) vs bash", o[0], o[1], 1.0);
}

void historyRows(const Setup &s, const Bench &b, Table &t) {
  const int sizes[] = {0, kHistorySmall, kHistoryLarge};
  std::vector<Side> sides;
  for (int n : sizes) {
    const std::string master = s.path("hist" + std::to_string(n) + ".master");
    const std::string live = "hist" + std::to_string(n) + ".txt";
    makeHistory(master, n);
    const std::string tag = "hist" + std::to_string(n);
    Side side{"tovdos", s.cmd({s.tovdos, "-Dsavehist=" + live}, tag), {}, {}, {}};
    // Saving rewrites the file, so every run starts from a fresh copy.
    const std::string livePath = s.path(live);
    side.before = [master, livePath]() { writeFile(livePath, readFile(master)); };
    side.check = [n, livePath](const Side &me) -> std::string {
      if (readFile(me.cmd.out).find("Good bye!") == std::string::npos)
        return "tovdos did not say \"Good bye!\"";
      const long kept = countLinesWith(readFile(livePath), "");
      if (kept != n)
        return "history file holds " + std::to_string(kept) + " of " + std::to_string(n) + " lines";
      return "";
    };
    sides.push_back(side);
  }
  // The row compares small differences, so it takes more rounds than most.
  const std::vector<Outcome> o = b.measure(sides, 15);
  if (!o[0].error.empty()) {
    t.add({"interactive start-up+exit, history", "n/a: " + o[0].error, "", "", "", "-"});
    return;
  }
  auto sizeRow = [&](const char *name, const Outcome &x) {
    if (!x.error.empty()) return t.add({name, "n/a: " + x.error, "", "", "", "-"});
    t.add({name, fmtMs(x.ms), "", "", "", Table::withNote("info", "peak " + fmtKb(x.kb))});
  };
  sizeRow("interactive start-up+exit, empty history", o[0]);
  sizeRow("  with 10k-entry history", o[1]);
  sizeRow("  with 100k-entry history", o[2]);
  if (!o[1].error.empty() || !o[2].error.empty()) return;
  // The cost of the entries themselves, without the start-up and exit around them.
  const double small = o[1].ms - o[0].ms, large = o[2].ms - o[0].ms;
  const double raw = o[2].ms / o[1].ms;
  const double growth = small > 0 ? large / small : 0;
  char note[96];
  std::snprintf(note, sizeof note, "beyond start-up %.1fx", growth);
  t.add({"history 100k / 10k entries", fmtMs(o[2].ms), fmtMs(o[1].ms), fmtRatio(raw), "~10x",
         Table::withNote(growth <= kLinearLimit ? "ok" : "MISS", note)});
}

int usage(const char *prog) {
  std::fprintf(stderr,
               "usage: %s [--tovdos PATH] [--runs N] [--timeout SEC] [--only WORD] [--keep]\n"
               "rows: startup interpret loop ls brace history\n",
               prog);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // A forked child starts with the driver's resident pages, and its ru_maxrss
  // remembers them; big buffers are therefore mapped and unmapped on their
  // own, so the driver stays small between runs.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024);
  std::string tovdos = TOVDOS_PATH, only;
  int runs = 7, timeout = 30;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tovdos" && i + 1 < argc) tovdos = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--timeout" && i + 1 < argc) timeout = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep") keep = true;
    else return usage(argv[0]);
  }

  Setup s;
  std::error_code ec;
  s.tovdos = std::filesystem::absolute(tovdos, ec).string();
  if (::access(s.tovdos.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "peer_bench: %s: no such program\n", s.tovdos.c_str());
    return 1;
  }
  s.dash = findProgram("dash");
  s.bash = findProgram("bash");
  s.ls = findProgram("ls");
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovdos-bench.XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "peer_bench: cannot make a scratch directory: %s\n", std::strerror(errno));
    return 1;
  }
  s.dir = templ;
  s.env = cleanEnv(s.dir);
  if (!s.ls.empty()) run(s.cmd({s.ls, "--version"}, "lsversion"), 10);

  const Bench bench(runs, timeout);
  Table table;
  const struct {
    const char *key;
    void (*rows)(const Setup &, const Bench &, Table &);
  } groups[] = {{"startup", startupRows}, {"interpret", interpretRow}, {"loop", loopRow},
                {"ls", listingRows},      {"brace", braceRow},         {"history", historyRows}};
  std::printf("tovdos beside its peers, tovdos / peer: median wall time of %d interleaved runs "
              "(%d for rows under 30 ms, %d over 5 s) after one warm-up; peak memory from "
              "wait4\n",
              runs, runs * 3, std::min(runs, 3));
  std::fflush(stdout);
  for (const auto &g : groups) {
    if (!only.empty() && only != g.key) continue;
    std::fprintf(stderr, "peer_bench: %s...\n", g.key);
    g.rows(s, bench, table);
  }
  std::printf("\n");
  table.print();
  std::printf("\n%d row(s) missed their target.%s\n", table.misses,
              keep ? (" Scratch directory kept: " + s.dir).c_str() : "");
  if (!keep) std::filesystem::remove_all(s.dir, ec);
  return 0;
}

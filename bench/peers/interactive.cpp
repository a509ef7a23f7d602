// The rows of the interactive shell: completion in a terminal, and start-up
// and exit with a large history file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rows.h"
#include "workloads.h"

namespace peers {

namespace {

constexpr int kCompletionFiles = 100000;
constexpr const char *kPrefix = "n12";  // n12000 .. n12999
constexpr long kPrefixMatches = 1000;
constexpr int kHistorySmall = 100000;
constexpr int kHistoryLarge = 1000000;
// Cost beyond start-up of ten times the entries: 10x is linear, n log n about
// 12x, quadratic 100x; up to twice linear passes, for the noise in small times.
constexpr double kLinearLimit = 20;

// The names the editor listed after the key: words that start with the
// prefix, before the line typed is shown again. -1 while that line is not
// shown again yet.
long listedNames(const std::string &after, const std::string &typed) {
  const size_t redraw = after.rfind(typed);
  if (redraw == std::string::npos) return -1;
  return countWordsStarting(after.substr(0, redraw), kPrefix);
}

}  // namespace

void completionRow(const Setup &s, const Bench &b, Table &t) {
  const char *name = "complete n12 (1000 of 100k files), Ctrl-D vs bash compgen -f";
  const std::string dir = s.path("many");
  if (makeCompletionDir(dir, kCompletionFiles) != 0)
    return t.missing(name, "could not create the files in " + dir);
  const std::string typed = std::string("type ") + kPrefix;

  // Ctrl-D at the end of a line lists the completions of its last word; a
  // second Tab does too, after the first has found nothing to add.
  auto session = [&](const char *key, const char *tag) {
    Command tov = s.cmd({s.tovdos, "-Dprompt=$$ "}, tag);
    tov.cwd = dir;
    std::erase_if(tov.env, [](const std::string &e) { return e.rfind("TERM=", 0) == 0; });
    tov.env.push_back("TERM=xterm");
    PtyScript script;
    script.ready = "$ ";
    script.typed = typed;
    script.key = key;
    script.done = [typed](const std::string &after) {
      return listedNames(after, typed) == kPrefixMatches;
    };
    Side side{"tovdos", tov, {}, {}, {}, {}};
    side.runner = [script](const Command &c, int timeoutSec) {
      return runPty(c, script, timeoutSec);
    };
    side.check = [typed](const Side &me) -> std::string {
      const long n = listedNames(readFile(me.cmd.out), typed);
      if (n == kPrefixMatches) return "";
      return "tovdos listed " + std::to_string(n) + " of " + std::to_string(kPrefixMatches) +
             " names";
    };
    return side;
  };

  Command bash = s.cmd({s.bash, "-c", std::string("compgen -f ") + kPrefix}, "compgen");
  bash.cwd = dir;
  Side bashSide{"bash", bash, {}, {}, {}, {}};
  bashSide.check = [](const Side &me) -> std::string {
    const long n = countWordsStarting(readFile(me.cmd.out), kPrefix);
    if (n == kPrefixMatches) return "";
    return "bash listed " + std::to_string(n) + " of " + std::to_string(kPrefixMatches) + " names";
  };
  std::vector<Side> sides = {session("\x04", "complete-ctrl-d"),
                             session("\t\t", "complete-tab-tab"), bashSide};
  const std::vector<Outcome> o = b.measure(sides);
  t.ratioRow(name, o[0], o[2], 1.0);
  t.ratioRow("  the same with Tab Tab", o[1], o[2], 1.0);
}

void historyRows(const Setup &s, const Bench &b, Table &t) {
  const int sizes[] = {0, kHistorySmall, kHistoryLarge};
  std::vector<Side> sides;
  long largeBytes = 0;
  for (int n : sizes) {
    const std::string tag = "hist" + std::to_string(n);
    const std::string master = s.path(tag + ".master");
    const std::string live = tag + ".txt";
    const long bytes = makeHistory(master, n);
    if (n == kHistoryLarge) largeBytes = bytes;
    Side side{"tovdos", s.cmd({s.tovdos, "-Dsavehist=" + live}, tag), {}, {}, {}, {}};
    // Saving rewrites the file, so every run starts from a fresh copy.
    const std::string livePath = s.path(live);
    side.before = [master, livePath]() {
      std::error_code ec;
      std::filesystem::copy_file(master, livePath,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    };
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
  if (!o[0].error.empty()) return t.missing("interactive start-up+exit, history", o[0].error);
  t.infoRow("interactive start-up+exit, empty history", o[0]);
  t.infoRow("  with 100k-entry history", o[1]);
  t.infoRow("  with 1M-entry history", o[2]);
  if (!o[1].error.empty() || !o[2].error.empty()) return;
  // The cost of the entries themselves, without the start-up and exit around them.
  const double small = o[1].ms - o[0].ms, large = o[2].ms - o[0].ms;
  const double raw = o[2].ms / o[1].ms;
  const double growth = small > 0 ? large / small : 0;
  char note[96];
  std::snprintf(note, sizeof note, "beyond start-up %.1fx", growth);
  t.add({"history 1M / 100k entries", fmtMs(o[2].ms), fmtMs(o[1].ms), fmtRatio(raw), "~10x",
         Table::withNote(growth <= kLinearLimit ? "ok" : "MISS", note)});
  Outcome file;
  file.kb = static_cast<double>(largeBytes) / 1024;
  t.ratioRow("  peak memory, 1M entries vs the file", o[2], file, 2.0, true);
}

}  // namespace peers

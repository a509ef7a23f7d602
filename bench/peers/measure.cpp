/*
 * Runs competing commands in interleaved rounds, judges each run and turns the results into rows
 * of a text table. Bench::measure takes each Side through one unrecorded trial run, then through
 * the recorded rounds, and asks verdict about every Sample. The text that verdict returns is the
 * error, and an empty string means the run passed. An Outcome therefore holds either an error or
 * medians with per-round times, and the row methods of Table check the error before they use a
 * number. Each row goes through Table::add, which counts the misses, and print sets the column
 * widths once all rows are in.
 */
#include "measure.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace peers {

// ---- checking a run ----------------------------------------------------------

std::string firstLine(const std::string &text) {
  std::string line = text.substr(0, text.find('\n'));
  // 57 characters and the three dots make 60, the longest result.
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
    // Trailing white space leaves start at the end of the text with i equal to it; the first test
    // keeps that from counting as a word when the prefix is empty.
    if (i > start && text.compare(start, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

long countLinesWith(const std::string &text, const std::string &part) {
  long n = 0;
  const std::string_view all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // A last line without a newline still counts, while a final newline opens no further line:
    // "a\nb" and "a\nb\n" both hold 2. An empty part matches every line, blank ones too.
    if (end == std::string_view::npos) end = all.size();
    if (part.empty() || all.substr(pos, end - pos).find(part) != std::string_view::npos) ++n;
    pos = end + 1;
  }
  return n;
}

// Returns the first reason to reject a run, or "" for a pass. Anything in the error file rejects
// the run even when its exit status is 0. The output files are read here, so call it right after
// the run it judges.
std::string verdict(const Side &side, const Sample &s, int timeoutSec) {
  if (!s.failure.empty()) return s.failure;
  if (s.timedOut) return side.who + " timed out after " + std::to_string(timeoutSec) + " s";
  const std::string err = side.cmd.err.empty() ? "" : readFile(side.cmd.err);
  if (!err.empty()) return side.who + " printed errors: " + firstLine(err);
  if (s.status != 0) return side.who + " exit status " + std::to_string(s.status);
  return side.check ? side.check(side) : "";
}

namespace {

std::string compareOutput(const Side &side, const std::string &want) {
  const std::string got = readFile(side.cmd.out);
  if (got == want) return "";
  if (got.empty()) return side.who + " printed nothing (expected \"" + firstLine(want) + "\")";
  if (got.size() > 60 && want.size() > 60) {
    // Where a long output first differs says more than its first line.
    const size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                      got.begin();
    // Backs up from the first differing byte to the start of its line, so that the message shows a
    // whole line and not its tail.
    const size_t from = got.rfind('\n', at) == std::string::npos ? 0 : got.rfind('\n', at) + 1;
    // When the output is the expected text plus a newline, from lies one past the end of want,
    // where substr would throw; min prevents that.
    return side.who + " printed \"" + firstLine(got.substr(from)) + "\" at byte " +
           std::to_string(at) + " of " + std::to_string(got.size()) + " (expected \"" +
           firstLine(want.substr(std::min(from, want.size()))) + "\")";
  }
  return side.who + " printed \"" + firstLine(got) + "\"";
}

}  // namespace

std::function<std::string(const Side &)> expectStdout(const std::string &want) {
  return [want](const Side &side) { return compareOutput(side, want); };
}

std::function<std::string(const Side &)> expectStdoutAs(const std::string &wantFile) {
  // The file is read at each check, not when the check is made, so it may be written in between.
  return [wantFile](const Side &side) { return compareOutput(side, readFile(wantFile)); };
}

// ---- measuring -----------------------------------------------------------------

namespace {

// Takes its own copy to sort, because callers still need their vectors in round order. An even
// count averages the middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

Sample Bench::once(const Side &side, int cpu) const {
  // The core is set in a copy, so the caller's Side stays as it was; -1 stands for no chosen core.
  Command c = side.cmd;
  c.cpu = cpu;
  return side.runner ? side.runner(c, timeout_) : run(c, timeout_);
}

// The result has one Outcome for each side at the same index, failed sides included, so callers
// can address rows by position.
std::vector<Outcome> Bench::measure(std::vector<Side> &sides, int minRounds, bool pin) const {
  const std::vector<int> none;
  const std::vector<int> &cpus = pin ? cpus_ : none;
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
    // This trial run enters no median. It drops sides that fail and finds the slowest time, which
    // sets the number of rounds.
    const Sample s = once(sides[i], cpus.empty() ? -1 : cpus[0]);
    out[i].error = verdict(sides[i], s, timeout_);
    if (out[i].error.empty()) slowest = std::max(slowest, s.ms);
  }
  // Quick rows are noisy, so they get more rounds; very slow ones fewer.
  int rounds = runs_;
  if (slowest < 30) rounds = runs_ * 3;
  else if (slowest > 5000) rounds = std::min(runs_, 3);
  // Applied last, so the caller's minimum wins over the cut for slow rows: with a minimum of 15,
  // even a row of 6000 ms runs 15 rounds.
  rounds = std::max(rounds, minRounds);

  std::vector<std::vector<double>> ms(sides.size()), kb(sides.size()), cpu(sides.size());
  for (int r = 0; r < rounds; ++r) {
    // All sides of a round share one core, and the next round moves to the next core, so
    // differences between cores don't favour one side.
    const int core = cpus.empty() ? -1 : cpus[static_cast<size_t>(r) % cpus.size()];
    for (size_t k = 0; k < sides.size(); ++k) {
      // Each round starts one side later: with three sides the order is 0 1 2, then 1 2 0, then 2
      // 0 1. No side always runs first.
      const size_t i = (k + r) % sides.size();
      if (!out[i].error.empty()) continue;
      if (sides[i].before) sides[i].before();
      const Sample s = once(sides[i], core);
      const std::string bad = verdict(sides[i], s, timeout_);
      if (!bad.empty()) {
        // The trial was run 1, so round 0 is reported as run 2. The error also ends this side's
        // later rounds and discards its earlier samples.
        out[i].error = "run " + std::to_string(r + 2) + ": " + bad;
        continue;
      }
      ms[i].push_back(s.ms);
      kb[i].push_back(static_cast<double>(s.maxrssKb));
      cpu[i].push_back(s.cpuMs);
    }
  }
  for (size_t i = 0; i < sides.size(); ++i) {
    if (!out[i].error.empty()) continue;
    out[i].ms = median(ms[i]);
    out[i].kb = median(kb[i]);
    out[i].cpu = cpu[i];
    // Kept unsorted: for two sides without errors, entry n of both comes from round n, which
    // roundRatios relies on to pair them.
    out[i].wall = ms[i];
  }
  return out;
}

// ---- the table -------------------------------------------------------------------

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

namespace {

std::string fmtOf(const Outcome &o, bool memory) { return memory ? fmtKb(o.kb) : fmtMs(o.ms); }

// The ratios a / b of the rounds, each round having run both sides one
// after the other, in order.
std::vector<double> roundRatios(const std::vector<double> &a, const std::vector<double> &b) {
  std::vector<double> ratios;
  // A round whose divisor is 0 is left out, so the result may be empty and callers test for that
  // before indexing.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

// A row that spans the columns: a name and a reason, no numbers.
bool spans(const Table::Line &l) { return l.peer.empty() && l.tov.rfind("n/a", 0) == 0; }

}  // namespace

void Table::add(Line l) {
  // Only the start of the mark counts, so a miss must begin with "MISS", with or without a note;
  // "n/a" rows, marked "-", are not misses.
  if (l.mark.rfind("MISS", 0) == 0) ++misses;
  lines.push_back(std::move(l));
}

void Table::missing(const std::string &name, const std::string &why) {
  add({name, "n/a: " + why, "", "", "", "-"});
}

void Table::ratioRow(const std::string &name, const Outcome &t, const Outcome &p, double limit,
                     bool memory) {
  const std::string target = "<=" + fmtRatio(limit);
  if (!t.error.empty()) return add({name, "n/a: " + t.error, "", "", target, "-"});
  if (!p.error.empty()) return add({name, fmtOf(t, memory), "n/a: " + p.error, "", target, "-"});
  const double a = memory ? t.kb : t.ms, b = memory ? p.kb : p.ms;
  const double r = b > 0 ? a / b : 0;
  // The miss is given relative to the limit: a ratio of 3 against a limit of 2 reads "MISS by
  // 1.50x".
  const std::string mark = r <= limit ? "ok" : "MISS by " + fmtRatio(r / limit);
  // Time rows also show the peak memory of both, for information.
  add({name, fmtOf(t, memory), fmtOf(p, memory), fmtRatio(r), target,
       memory ? mark : withNote(mark, "peak " + fmtKb(t.kb) + " / " + fmtKb(p.kb))});
}

void Table::balanceRow(const std::string &name, const Outcome &a, const Outcome &b,
                       double spread) {
  char target[32];
  std::snprintf(target, sizeof target, "1+-%.0f%%", spread * 100);
  if (!a.error.empty()) return add({name, "n/a: " + a.error, "", "", target, "-"});
  if (!b.error.empty()) return add({name, fmtMs(a.ms), "n/a: " + b.error, "", target, "-"});
  // The rounds ran the two sides next to each other, so a round's ratio
  // sees one state of the machine; the median of those ratios is what a
  // slow change in the load (other builds filling the caches) cannot move.
  const std::vector<double> ratios = roundRatios(a.cpu, b.cpu);
  if (ratios.empty()) return add({name, fmtMs(a.ms), fmtMs(b.ms), "", target, "- no rounds"});
  const double r = median(ratios);
  // The quarter points of the sorted ratios: for 15 rounds, entries 3 and 11.
  const double low = ratios[ratios.size() / 4], high = ratios[(ratios.size() * 3) / 4];
  // Treats both directions alike: ratios of 1.25 and 0.8 are both 25% apart.
  const double off = r > 0 ? std::max(r, 1 / r) - 1 : 1;
  char miss[48], note[96];
  std::snprintf(miss, sizeof miss, "MISS: %.0f%% apart", off * 100);
  std::snprintf(note, sizeof note, "processor time, median of %zu paired rounds (middle half %.2f-%.2fx)",
                ratios.size(), low, high);
  add({name, fmtMs(median(a.cpu)), fmtMs(median(b.cpu)), fmtRatio(r), target,
       withNote(off <= spread ? "ok" : miss, note)});
}

// Judges the median of the per-round wall time ratios, unlike ratioRow, which divides the two
// medians; that quotient appears only in the note.
void Table::pairedRow(const std::string &name, const Outcome &t, const Outcome &p, double limit) {
  const std::string target = "<=" + fmtRatio(limit);
  if (!t.error.empty()) return add({name, "n/a: " + t.error, "", "", target, "-"});
  if (!p.error.empty()) return add({name, fmtMs(t.ms), "n/a: " + p.error, "", target, "-"});
  const std::vector<double> ratios = roundRatios(t.wall, p.wall);
  if (ratios.empty()) return add({name, fmtMs(t.ms), fmtMs(p.ms), "", target, "- no rounds"});
  const double r = median(ratios);
  const std::string mark = r <= limit ? "ok" : "MISS by " + fmtRatio(r / limit);
  char note[128];
  std::snprintf(note, sizeof note, "median of %zu paired rounds (middle half %.2f-%.2fx; medians %.2fx), peak %s / %s",
                ratios.size(), ratios[ratios.size() / 4], ratios[(ratios.size() * 3) / 4],
                p.ms > 0 ? t.ms / p.ms : 0, fmtKb(t.kb).c_str(), fmtKb(p.kb).c_str());
  add({name, fmtMs(t.ms), fmtMs(p.ms), fmtRatio(r), target, withNote(mark, note)});
}

void Table::infoRow(const std::string &name, const Outcome &o) {
  if (!o.error.empty()) return missing(name, o.error);
  add({name, fmtMs(o.ms), "", "", "", withNote("info", "peak " + fmtKb(o.kb))});
}

std::string Table::withNote(const std::string &mark, const std::string &note) {
  // Pads short marks to 15 characters so that the notes line up; marks of 14 or more get two
  // spaces.
  return mark + std::string(mark.size() < 14 ? 15 - mark.size() : 2, ' ') + note;
}

void Table::print() const {
  // The starting widths must fit the header words, since the header is not among the lines
  // measured below.
  size_t w[5] = {4, 6, 4, 5, 6};
  for (const Line &l : lines) {
    w[0] = std::max(w[0], l.name.size());
    // A spanning row widens only the name column, so a long reason can't push the number columns
    // apart.
    if (spans(l)) continue;
    w[1] = std::max(w[1], l.tov.size());
    w[2] = std::max(w[2], l.peer.size());
    w[3] = std::max(w[3], l.ratio.size());
    w[4] = std::max(w[4], l.target.size());
  }
  auto row = [&](const Line &l) {
    if (spans(l)) {
      std::printf("%-*s  %s\n", int(w[0]), l.name.c_str(), l.tov.c_str());
      return;
    }
    std::printf("%-*s  %*s  %*s  %*s  %-*s  %s\n", int(w[0]), l.name.c_str(), int(w[1]),
                l.tov.c_str(), int(w[2]), l.peer.c_str(), int(w[3]), l.ratio.c_str(), int(w[4]),
                l.target.c_str(), l.mark.c_str());
  };
  row({"row", "tovdos", "peer", "ratio", "target", "verdict"});
  // Of the 20, the five two-space gaps take 10; the rest runs under the verdict.
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + w[4] + 20, '-').c_str());
  for (const Line &l : lines) row(l);
}
}  // namespace peers

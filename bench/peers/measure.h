// Measuring the sides of a row (tovdos and its peers), checking every run,
// and the table the rows are printed in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "spawn.h"

namespace peers {

// ---- checking a run ----------------------------------------------------------

// The first line of a text, cut to a length that fits a message.
std::string firstLine(const std::string &text);
// Words (runs of non-blanks) that start with prefix.
long countWordsStarting(const std::string &text, const std::string &prefix);
// Lines that hold part ("" counts every line).
long countLinesWith(const std::string &text, const std::string &part);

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
  // Measures one run in a way of its own (a terminal session); else run().
  std::function<Sample(const Command &, int)> runner;
};

// Status, standard error, then the row's own test.
std::string verdict(const Side &side, const Sample &s, int timeoutSec);

// The run's standard output is exactly want.
std::function<std::string(const Side &)> expectStdout(const std::string &want);
// The same, with what it must be in a file.
std::function<std::string(const Side &)> expectStdoutAs(const std::string &wantFile);

// ---- measuring -----------------------------------------------------------------

struct Outcome {
  std::string error;  // why there are no numbers
  double ms = 0;      // median wall time
  double kb = 0;      // median peak resident set
  std::vector<double> cpu;    // the processor times, one a round, in the order of the rounds
  std::vector<double> wall;   // the wall times, the same way
};

class Bench {
 public:
  // cpus: the processors to pin each round to, one a round in turn (empty:
  // the runs go wherever the system puts them).
  Bench(int runs, int timeoutSec, std::vector<int> cpus)
      : runs_(runs), timeout_(timeoutSec), cpus_(std::move(cpus)) {}

  // Warms every side up once (which also checks it), then runs the working
  // sides in rounds, rotating their order, so noise falls on all of them.
  // All the sides of a round run on one processor: on a virtual machine
  // one processor may run at half the speed of another for seconds.
  // pin false: the runs go where the system puts them, for rows whose
  // programs start programs that run beside each other.
  std::vector<Outcome> measure(std::vector<Side> &sides, int minRounds = 0, bool pin = true) const;

 private:
  Sample once(const Side &side, int cpu) const;
  int runs_;
  int timeout_;
  std::vector<int> cpus_;
};

// ---- the table -------------------------------------------------------------------

std::string fmtMs(double ms);
std::string fmtKb(double kb);
std::string fmtRatio(double r);

struct Table {
  struct Line {
    std::string name, tov, peer, ratio, target, mark;
  };
  std::vector<Line> lines;
  int misses = 0;

  void add(Line l);
  // A row of two measurements against a target ratio. memory: compare peak
  // resident sets instead of times.
  void ratioRow(const std::string &name, const Outcome &t, const Outcome &p, double limit,
                bool memory = false);
  // Two measurements that should be about equal: the ratio a / b within
  // `spread` (0.05: 5%) either way. Judged on processor time, round by
  // round: the median of the rounds' ratios a / b, each round having run
  // both sides one after the other (wall time moves far more with the load).
  void balanceRow(const std::string &name, const Outcome &a, const Outcome &b, double spread);
  // A ratio of wall times against a target, judged round by round: the
  // median of the rounds' ratios t / p, for rows whose times move with
  // spells of the machine that a round's sides, run one after the other,
  // share.
  void pairedRow(const std::string &name, const Outcome &t, const Outcome &p, double limit);
  // A measurement shown for information, without a peer.
  void infoRow(const std::string &name, const Outcome &o);
  // A row that has no numbers, only why.
  void missing(const std::string &name, const std::string &why);

  static std::string withNote(const std::string &mark, const std::string &note);
  void print() const;
};

}  // namespace peers

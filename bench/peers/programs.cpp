// Starting programs: scripts that mostly start programs, in both of tovdos's
// runners (sh in between, and its own runner) beside dash on the same lines.
#include <string>
#include <vector>

#include "rows.h"

namespace peers {

namespace {

struct Workload {
  const char *name;
  std::string tov, sh, want;   // the two scripts and their output
  bool pipeline = false;       // programs that run beside each other
};

Workload lines(const char *name, int n, const std::string &line, const std::string &out) {
  Workload w{name, {}, {}, {}, line.find('|') != std::string::npos};
  for (int i = 0; i < n; ++i) {
    w.tov += line + "\n";
    w.sh += line + "\n";
    w.want += out;
  }
  w.tov += "print done\n";
  w.sh += "echo done\n";
  w.want += "done\n";
  return w;
}

Workload foreachTrue(int n) {
  Workload w{"foreach 1000 words, /bin/true %x%", "foreach x (", "for x in", {}, false};
  for (int i = 0; i < n; ++i) {
    const std::string word = "w" + std::to_string(i);
    w.tov += (i ? " " : "") + word;
    w.sh += " " + word;
  }
  w.tov += ")\n/bin/true %x%\nend\nprint done\n";
  w.sh += "; do /bin/true $x; done\necho done\n";
  w.want = "done\n";
  return w;
}

}  // namespace

void programRows(const Setup &s, const Bench &b, Table &t) {
  const Workload loads[] = {
      lines("1000 lines /bin/true", 1000, "/bin/true", ""),
      lines("1000 lines uname (PATH search)", 1000, "uname", "Linux\n"),
      lines("300 pipelines printf x | cat | wc -c", 300, "printf x | cat | wc -c", "1\n"),
      // dash runs printf itself, where tovdos starts a program: the same
      // three programs on both sides show what the pipeline costs.
      lines("  the same with /usr/bin/printf", 300, "/usr/bin/printf x | cat | wc -c", "1\n"),
      foreachTrue(1000),
  };
  int k = 0;
  for (const Workload &w : loads) {
    const std::string tag = "prog" + std::to_string(k++);
    const std::string want = s.path(tag + ".want");
    writeFile(s.path(tag + ".cmd"), w.tov);
    writeFile(s.path(tag + ".sh"), w.sh);
    writeFile(want, w.want);
    Command viaSh = s.cmd({s.tovdos, "-f", tag + ".cmd"}, "tov-" + tag);
    Command own = s.cmd({s.tovdos, "-Dstandalone=1", "-f", tag + ".cmd"}, "own-" + tag);
    Command dash = s.cmd({s.dash, tag + ".sh"}, "dash-" + tag);
    for (Command *c : {&viaSh, &own, &dash}) c->pipeOut = true;
    std::vector<Side> sides = {{"tovdos", viaSh, {}, expectStdoutAs(want), {}, {}},
                               {"tovdos standalone", own, {}, expectStdoutAs(want), {}, {}},
                               {"dash", dash, {}, expectStdoutAs(want), {}, {}}};
    // A pipeline's programs run beside each other, and where the system
    // puts them is part of the cost: those rows are not pinned. A line runs
    // one program at a time and is pinned as the other rows are, since an
    // unpinned run may land on a slow processor for the whole row. Their
    // noise needs rounds, and ratios taken round by round.
    const std::vector<Outcome> o = b.measure(sides, 15, !w.pipeline);
    t.pairedRow(std::string(w.name) + " vs dash", o[0], o[2], 1.1);
    t.pairedRow("  standalone vs dash", o[1], o[2], 1.1);
  }
}

}  // namespace peers

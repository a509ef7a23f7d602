// "!" history substitution. The input's lines are the history, oldest first;
// its last line is the command line typed. The line goes through the steps
// the shell takes: into the history, substituted, stored back, packed.
#include "editor/history.h"
#include "fuzz/fuzz.h"
#include "shell/shell.h"

FUZZ_TARGET(history) {
  if (size > 2048) return;   // "!!" over long lines is quadratic by design
  const std::string s = fuzz::text(data, size);
  History hist;
  size_t from = 0;
  for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
    hist << ZuString(s.substr(from, nl - from).c_str());
  const ZuString line(s.substr(from).c_str());
  hist << line;

  ZuString result;
  if (preprocessHistory(hist, line, result, TovdosShell::readWord) == 0) {
    hist.set(-1, result);
    hist.pack();
  } else {
    const std::string message(result.chars());
    const std::string tail = ": event not found.\n";
    FUZZ_CHECK(message.size() > tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0);
    hist.removeLast();
  }
  // Substituting into the source string itself.
  ZuString same(line);
  (void)preprocessHistory(hist, same, same, TovdosShell::readWord);
  ZuString out;
  for (int i = -hist.size() - 1; i <= hist.size(); ++i) (void)hist.get(i, out);
  (void)hist.seekLineHas(line, out);
  (void)hist.seekLineStartsWith(line, out);
}

// The line between data and code: a random value (and random plain words
// typed around it) built into a line for a program, a span of data as the
// variable stage makes it, then turned into the command line sh gets. Read back with sh's
// own word rules, it must give the typed words and the value's words, with
// nothing unquoted that sh would take as an operator, a quote or an
// expansion; the own runner must pass the program the same words. Both
// encodings.
#include <string>
#include <vector>

#include "exec/mysystem.h"
#include "foundation/encoding.h"
#include "foundation/commandtext.h"
#include "fuzz/fuzz.h"
#include "platform/cmdline.h"
#include "platform/host.h"

namespace {

// Words as sh reads them, for the quoting the host line uses; false when an
// operator, a comment, an expansion or an unclosed quote would act.
bool shWords(const std::string &t, std::vector<std::string> &words) {
  std::string cur;
  bool inWord = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
      continue;
    }
    if (c == '#' && !inWord) return false;
    if (c == '~' && !inWord) return false;
    inWord = true;
    if (c == '\\') {
      if (++i >= t.size()) return false;
      cur += t[i];
    } else if (c == '\'') {
      const size_t end = t.find('\'', i + 1);
      if (end == std::string::npos) return false;
      cur.append(t, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= t.size()) return false;
        if (t[i] == '"') break;
        if (t[i] == '$' || t[i] == '`') return false;
        if (t[i] == '\\' && i + 1 < t.size() && std::string("$`\"\\\n").find(t[i + 1]) != std::string::npos) ++i;
        cur += t[i];
      }
    } else if (std::string(";&|<>()`$").find(c) != std::string::npos) {
      return false;
    } else {
      cur += c;   // wildcards of data stay open to expansion
    }
  }
  if (inWord) words.push_back(cur);
  return true;
}

// A word of data in host form: a drive prefix ("C:" of the one drive
// mapped) is its root, and a backslash that is a character of its own a
// separator.
std::string hostForm(const std::string &w) {
  std::string out;
  size_t i = 0;
  if (w.size() >= 2 && (w[0] == 'c' || w[0] == 'C') && w[1] == ':' && (w.size() == 2 || w[2] == '\\' || w[2] == '/')) {
    if (w.size() == 2) out.push_back('/');
    i = 2;
  }
  while (i < w.size()) {
    const int n = ZuEncoding::charLen(w.data() + i, static_cast<int>(w.size() - i));
    if (n == 1 && w[i] == '\\') out += '/';
    else out.append(w, i, n);
    i += n;
  }
  return out;
}

// Words at blanks (every white space, as the own runner splits too).
void split(const std::string &s, std::vector<std::string> &words, bool data) {
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    const int n = ZuEncoding::charLen(s.data() + i, static_cast<int>(s.size() - i));
    if (n == 1 && isWhite(s[i])) {
      if (!cur.empty()) words.push_back(data ? hostForm(cur) : cur);
      cur.clear();
    } else {
      cur.append(s, i, n);
    }
    i += n;
  }
  if (!cur.empty()) words.push_back(data ? hostForm(cur) : cur);
}

}  // namespace

FUZZ_TARGET(boundary) {
  struct Mode {
    const ZuCodeset old = ZuEncoding::mode();
    ~Mode() { ZuEncoding::setMode(old); }
  } restore;
  ZuEncoding::setMode(size % 2 ? ZuCodeset::utf8 : ZuCodeset::sjis);
  const std::string in = fuzz::text(data, size);
  // The input is "typed words<TAB>value"; the typed words keep to letters
  // and blanks, the value is anything.
  const size_t tab = in.find('\t');
  std::string typed = tab == std::string::npos ? "" : in.substr(0, tab);
  std::string value = tab == std::string::npos ? in : in.substr(tab + 1);
  for (char &c : typed)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = ' ';
  // A NUL ends the text of a command line.
  const std::string clean = value.substr(0, value.find('\0'));

  CommandText line("cmd ");
  line << typed.c_str() << ' ';
  line.appendFrom(Origin::Value, clean.data(), static_cast<int>(clean.size()));
  line << " end";
  std::vector<std::string> expected = {"cmd"};
  split(typed, expected, false);
  split(clean, expected, true);
  expected.push_back("end");

  std::string host;
  host::hostCommandLine(line, host);
  std::vector<std::string> got;
  FUZZ_CHECK(shWords(host, got));
  FUZZ_CHECK(got == expected);

  // The own runner: one stage, no redirection outside its quotes, and the
  // same words for the program.
  CommandText runner;
  runnerLine(line, runner);
  std::vector<CommandText> stages;
  splitStages(runner, stages);
  FUZZ_CHECK(stages.size() == 1);
  bool quoted = false;
  for (const char *p = runner.chars(); *p;) {
    const int n = ZuEncoding::charLen(p);
    if (n == 1 && quoted && *p == '\\' && (p[1] == '"' || p[1] == '\\')) {
      p += 2;
      continue;
    }
    if (n == 1 && *p == '"') quoted = !quoted;
    FUZZ_CHECK(quoted || n > 1 || (*p != '<' && *p != '>'));
    p += n;
  }
  std::vector<CommandText> words;
  stages[0].splitWords(words);
  std::vector<std::string> passed;
  for (size_t i = 0; i < words.size(); ++i) passed.push_back(host::runtimeWord(words[i], i == 0));
  FUZZ_CHECK(passed == expected);
}

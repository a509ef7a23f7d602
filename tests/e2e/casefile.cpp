/*
 * Turns the text of a test case into a Case and fills in placeholders for a run. parseCase first
 * cuts the text into sections, then applySection checks each one and stores it, and a last pass
 * checks rules that span sections. Errors travel up as -1 plus a message, to which parseCase adds
 * the line number of the section. expand works separately on strings, using dosForm for the DOS
 * spellings of the paths.
 */
#include "tests/e2e/casefile.h"

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <set>

namespace e2e {

namespace {

// The trailing blank is part of the marker, so a line such as "====" or a bare "===" is ordinary
// body text.
const std::string kMarker = "=== ";

struct Section {
  int line = 0;                  // line number of the marker
  std::vector<std::string> head; // words of the marker line after "==="
  std::vector<std::string> body; // lines, without their newlines
};

// Compares whole path components, so "a/../b" is refused while "a/..b" passes. An empty path or a
// leading "/" is refused too.
bool safeRelative(const std::string &p) {
  if (p.empty() || p[0] == '/') return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// The body as bytes: every line ends in "\n" unless "noeol" drops the last one.
struct Flags {
  // A mode of -1 means that none was given, which lets the caller keep its own default.
  bool esc = false, noeol = false, ignore = false;
  int mode = -1;
  std::string locale;   // "locale=LANG": the expectation of that locale's run only
};

// Reads the marker words from index `from`, which skips the section name and, where there is one,
// the path. allowIgnore also governs "locale=", since both only make sense for expected output.
int readFlags(const Section &s, size_t from, Flags &f, bool allowIgnore, bool allowMode,
              std::string &error) {
  for (size_t i = from; i < s.head.size(); i++) {
    const std::string &w = s.head[i];
    if (w == "esc") f.esc = true;
    else if (w == "noeol") f.noeol = true;
    else if (w == "ignore" && allowIgnore) f.ignore = true;
    else if (w.rfind("locale=", 0) == 0 && allowIgnore && w.size() > 7) f.locale = w.substr(7);
    else if (w.rfind("mode=", 0) == 0 && allowMode) {
      char *end = nullptr;
      const long m = std::strtol(w.c_str() + 5, &end, 8);
      // The size test catches a bare "mode=", where strtol stops at the terminator and *end alone
      // would look fine. Digits are octal: "mode=755" gives 0755.
      if (*end != '\0' || w.size() == 5 || m < 0 || m > 07777) {
        error = "bad mode '" + w + "'";
        return -1;
      }
      f.mode = static_cast<int>(m);
    } else {
      error = "unknown flag '" + w + "' for section '" + s.head[0] + "'";
      return -1;
    }
  }
  return 0;
}

// The final newline is dropped before escapes are decoded, so with both flags a body line ending
// in a written \n still yields that newline. An empty body gives an empty string, not a lone
// newline.
std::string bodyBytes(const Section &s, const Flags &f) {
  std::string text;
  for (const std::string &l : s.body) text += l + "\n";
  if (f.noeol && !text.empty()) text.pop_back();
  return f.esc ? unescape(text) : text;
}

// The first line of the body that is not blank, for one-value sections.
int oneValue(const Section &s, std::string &value, std::string &error) {
  // `value` must be empty on entry, because a non-empty value is how a second line is detected.
  // The line is stored whole, with its surrounding blanks.
  for (const std::string &l : s.body) {
    if (l.find_first_not_of(" \t") == std::string::npos) continue;
    if (!value.empty()) {
      error = "section '" + s.head[0] + "' takes one line";
      return -1;
    }
    value = l;
  }
  if (value.empty()) {
    error = "section '" + s.head[0] + "' needs a value";
    return -1;
  }
  return 0;
}

int toInt(const std::string &v, int &out, std::string &error) {
  char *end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  while (*end == ' ' || *end == '\t') end++;
  // Trailing blanks have been skipped by now, so "20 " is accepted and "20s" is not.
  if (end == v.c_str() || *end != '\0') {
    error = "not a number: '" + v + "'";
    return -1;
  }
  out = static_cast<int>(n);
  return 0;
}

// Stores one section in the case. Checks run in a fixed order: duplicates, then the path or the
// name, then the content. The branches below can therefore read head[1] of a path section without
// testing for it.
int applySection(const Section &s, Case &c, std::set<std::string> &seen, std::string &error) {
  const std::string &name = s.head[0];
  static const std::set<std::string> once = {"args", "argv0", "env", "stdin", "stdout",
                                             "stderr", "status", "tmp-empty", "timeout",
                                             "locales"};
  // A per-locale expectation gets its own key, such as "stdout locale=C", so it can stand beside
  // the plain "stdout" and only a repeat of the same locale counts as a duplicate.
  const bool perLocale = (name == "stdout" || name == "stderr") && s.head.size() > 1 &&
                         s.head.back().rfind("locale=", 0) == 0;
  if (once.count(name) && !seen.insert(perLocale ? name + " " + s.head.back() : name).second) {
    error = "section '" + name + "' given twice";
    return -1;
  }
  // These sections may appear many times, each adding an entry, so they are not in `once`.
  const bool takesPath = name == "file" || name == "dir" || name == "link" ||
                         name == "after" || name == "absent";
  if (takesPath) {
    if (s.head.size() < 2 || !safeRelative(s.head[1])) {
      error = "section '" + name + "' needs a relative path without '..'";
      return -1;
    }
  } else if (!once.count(name)) {
    error = "unknown section '" + name + "'";
    return -1;
  }

  Flags f;
  if (name == "args") {
    if (s.head.size() > 1) { error = "section 'args' takes no flags"; return -1; }
    for (const std::string &l : s.body)
      if (splitWords(l, c.args) != 0) { error = "open quote in args"; return -1; }
  } else if (name == "argv0") {
    // The default name has to go first, or oneValue would take it for a line already read.
    c.argv0.clear();
    return oneValue(s, c.argv0, error);
  } else if (name == "env") {
    for (const std::string &l : s.body) {
      const size_t first = l.find_first_not_of(" \t");
      if (first == std::string::npos || l[first] == '#') continue;
      const size_t eq = l.find('=');
      // "-NAME" records an explicit unset, which differs from "NAME=" with an empty value. The
      // split is at the first "=", so "A=b=c" sets A to "b=c".
      if (l[0] == '-' && l.size() > 1 && eq == std::string::npos) {
        c.env[l.substr(1)] = std::nullopt;
      } else if (l[0] != '-' && eq != std::string::npos && eq > 0) {
        c.env[l.substr(0, eq)] = l.substr(eq + 1);
      } else {
        error = "env line is neither NAME=VALUE nor -NAME: '" + l + "'";
        return -1;
      }
    }
  } else if (name == "stdin") {
    if (readFlags(s, 1, f, false, false, error) != 0) return -1;
    c.stdinText = bodyBytes(s, f);
  } else if (name == "stdout" || name == "stderr") {
    if (readFlags(s, 1, f, true, false, error) != 0) return -1;
    // With "ignore" the text is still stored, but `checked` is false.
    Expect e{!f.ignore, bodyBytes(s, f)};
    if (!f.locale.empty()) (name == "stdout" ? c.outFor : c.errFor)[f.locale] = e;
    else (name == "stdout" ? c.out : c.err) = e;
  } else if (name == "status" || name == "timeout") {
    std::string v;
    if (oneValue(s, v, error) != 0) return -1;
    return toInt(v, name == "status" ? c.status : c.timeoutSec, error);
  } else if (name == "tmp-empty") {
    c.tmpEmpty = true;
  } else if (name == "locales") {
    if (s.head.size() > 1) { error = "section 'locales' takes no flags"; return -1; }
    for (const std::string &l : s.body) {
      const size_t first = l.find_first_not_of(" \t");
      if (first == std::string::npos || l[first] == '#') continue;
      std::vector<std::string> words;
      // Quotes work here as in args, so a line of '' adds an empty LANG value.
      if (splitWords(l, words) != 0 || words.size() != 1) {
        error = "locales line is not one LANG value: '" + l + "'";
        return -1;
      }
      c.locales.push_back(words[0]);
    }
    if (c.locales.empty()) { error = "section 'locales' needs a value"; return -1; }
  } else if (name == "file" || name == "after") {
    if (readFlags(s, 2, f, false, name == "file", error) != 0) return -1;
    FileSpec fs;
    fs.path = s.head[1];
    fs.content = bodyBytes(s, f);
    // Without a mode flag the default of FileSpec stays in force; only "file" accepts the flag,
    // not "after".
    if (f.mode >= 0) fs.mode = f.mode;
    (name == "file" ? c.files : c.after).push_back(fs);
  } else if (name == "dir") {
    if (readFlags(s, 2, f, false, true, error) != 0) return -1;
    FileSpec fs;
    fs.path = s.head[1];
    fs.isDir = true;
    fs.mode = f.mode >= 0 ? f.mode : 0755;
    c.files.push_back(fs);
  } else if (name == "link") {
    if (s.head.size() != 3 || s.head[2].empty()) { error = "usage: === link PATH TARGET"; return -1; }
    FileSpec fs;
    fs.path = s.head[1];
    fs.linkTarget = s.head[2];
    c.files.push_back(fs);
  } else if (name == "absent") {
    if (s.head.size() != 2) { error = "usage: === absent PATH"; return -1; }
    c.absent.push_back(s.head[1]);
  }
  // Empty lines are tolerated because those separating this section from the next marker belong to
  // its body.
  if ((name == "dir" || name == "link" || name == "absent" || name == "tmp-empty") &&
      !s.body.empty()) {
    for (const std::string &l : s.body)
      if (!l.empty()) { error = "section '" + name + "' has no content"; return -1; }
  }
  return 0;
}

}  // namespace

// Appends to `words` without clearing it, which is how several args lines build one list. Quoted
// and bare pieces that touch form one word: a"b c"'d' becomes "ab cd", and "" alone gives an empty
// word. On an open quote, the words already found stay in the list.
int splitWords(const std::string &line, std::vector<std::string> &words) {
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) return 0;
    std::string w;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      const char q = line[i];
      if (q == '\'' || q == '"') {
        const size_t close = line.find(q, i + 1);
        if (close == std::string::npos) return -1;
        w.append(line, i + 1, close - i - 1);
        i = close + 1;
      } else {
        w += line[i++];
      }
    }
    words.push_back(w);
  }
}

std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // A backslash that is the very last character has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '\x1b'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case '0': out += '\0'; break;
      case 'x': {
        auto hex = [](char h) {
          if (h >= '0' && h <= '9') return h - '0';
          if (h >= 'a' && h <= 'f') return h - 'a' + 10;
          if (h >= 'A' && h <= 'F') return h - 'A' + 10;
          return -1;
        };
        // Both hex digits are required: \x41 gives 4 * 16 + 1 = 65, while \x4 followed by no hex
        // digit falls back to a plain "x" and the "4" is copied next.
        if (i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
          out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
          i += 2;
        } else {
          out += 'x';
        }
        break;
      }
      default: out += c;
    }
  }
  return out;
}

// Fills `c` as sections are applied, so after a failure it may be partly set.
int parseCase(const std::string &text, Case &c, std::string &error) {
  std::vector<Section> sections;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a newline; if it has one, no extra empty line is added to the body.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    if (line.rfind(kMarker, 0) == 0) {
      Section s;
      s.line = lineNo;
      if (splitWords(line.substr(kMarker.size()), s.head) != 0 || s.head.empty()) {
        error = "line " + std::to_string(lineNo) + ": bad section line";
        return -1;
      }
      sections.push_back(s);
    } else if (!sections.empty()) {
      sections.back().body.push_back(line);
    } else if (line.find_first_not_of(" \t") != std::string::npos && line[0] != '#') {
      error = "line " + std::to_string(lineNo) + ": text before the first section";
      return -1;
    }
  }
  std::set<std::string> seen;
  for (const Section &s : sections) {
    if (applySection(s, c, seen, error) != 0) {
      error = "line " + std::to_string(s.line) + ": " + error;
      return -1;
    }
  }
  // Runs after all sections are applied, so the order of "locales", "env" and the expectations in
  // the text does not matter. An env line "-LANG" conflicts too, since unsetting also leaves a key
  // in the map.
  for (const Section &s : sections) {
    if (s.head[0] == "locales" && c.env.count("LANG")) {
      error = "line " + std::to_string(s.line) + ": both 'locales' and 'env' set LANG";
      return -1;
    }
    const std::string &last = s.head.back();
    if ((s.head[0] == "stdout" || s.head[0] == "stderr") && last.rfind("locale=", 0) == 0 &&
        std::find(c.locales.begin(), c.locales.end(), last.substr(7)) == c.locales.end()) {
      error = "line " + std::to_string(s.line) + ": " + last + " is not in 'locales'";
      return -1;
    }
  }
  return 0;
}

// The longest matching directory wins: with "C=/;D=/home/u", the path "/home/u/x" matches both
// entries and becomes "D:\x".
std::string dosForm(const std::string &hostPath, const std::string &drives) {
  const std::string table = drives.empty() ? "C=/" : drives;
  char letter = 0;
  std::string root;
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find(';', start);
    if (end == std::string::npos) end = table.size();
    const std::string entry = table.substr(start, end - start);
    start = end + 1;
    if (entry.size() < 3 || entry[1] != '=') continue;
    std::string dir = entry.substr(2);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The added "/" keeps "/home/us" from matching the directory "/home/u".
    const bool under = dir == "/" || hostPath == dir || hostPath.rfind(dir + "/", 0) == 0;
    // The strict comparison lets the first of two entries for the same directory win.
    if (under && (letter == 0 || dir.size() > root.size())) {
      letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
      root = dir;
    }
  }
  // For the root directory nothing is cut, as its only character is also the leading slash of the
  // rest. If no drive matches, the path only gets its slashes turned.
  std::string rest = letter ? hostPath.substr(root == "/" ? 0 : root.size()) : hostPath;
  // A path equal to the drive's directory leaves nothing, and becomes the drive's root, such as
  // "D:\".
  if (rest.empty()) rest = "/";
  for (char &ch : rest)
    if (ch == '/') ch = '\\';
  return letter ? std::string(1, letter) + ":" + rest : rest;
}

std::string expand(const std::string &s, const Places &p) {
  // An empty home is kept empty in its DOS form as well, since dosForm would turn it into the root
  // of a drive. The closing braces belong to each key, so {{TMP}} cannot match the start of
  // {{TMP_DOS}} and the order of entries is free.
  const std::pair<const char *, std::string> table[] = {
      {"{{CASEDIR}}", p.casedir}, {"{{CASEDIR_DOS}}", dosForm(p.casedir, p.drives)},
      {"{{HOME}}", p.home},       {"{{HOME_DOS}}", p.home.empty() ? "" : dosForm(p.home, p.drives)},
      {"{{TMP}}", p.tmp},         {"{{TMP_DOS}}", dosForm(p.tmp, p.drives)},
  };
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    bool hit = false;
    if (s.compare(i, 2, "{{") == 0) {
      for (const auto &[key, value] : table) {
        const std::string k = key;
        if (s.compare(i, k.size(), k) == 0) {
          // The scan resumes after the placeholder in `s`, so braces inside an inserted value are
          // not expanded again.
          out += value;
          i += k.size();
          hit = true;
          break;
        }
      }
    }
    if (!hit) out += s[i++];
  }
  return out;
}

}  // namespace e2e

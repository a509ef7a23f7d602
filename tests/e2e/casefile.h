// One end-to-end case: a small text file of "=== name" sections that says
// how to run tovdos and what it must produce. tests/e2e/README.md has the format.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct FileSpec {
  std::string path;             // relative to the case directory
  std::string content;
  int mode = 0644;
  bool isDir = false;
  std::string linkTarget;       // non-empty: a symbolic link
};

struct Expect {
  bool checked = true;          // false for "ignore"
  std::string text;             // may hold {{ANY}}
};

struct Case {
  std::string name;             // file name, for messages
  std::vector<std::string> args;
  std::string argv0 = "tovdos";
  std::map<std::string, std::optional<std::string>> env;  // nullopt: unset
  std::vector<FileSpec> files;
  std::optional<std::string> stdinText;                   // nullopt: /dev/null
  Expect out{true, ""}, err{true, ""};
  int status = 0;
  std::vector<FileSpec> after;                            // content expected afterwards
  std::vector<std::string> absent;
  bool tmpEmpty = false;
  int timeoutSec = 20;
  std::vector<std::string> locales;                       // one run with each LANG; empty: one run
  std::map<std::string, Expect> outFor, errFor;           // by LANG, in place of out and err
};

// Parses the text of a case file. 0, or -1 with a message naming the line.
int parseCase(const std::string &text, Case &c, std::string &error);

// Splits a line into words: blanks separate, '...' and "..." quote (no
// escapes inside; backslash is an ordinary character). -1 on an open quote.
int splitWords(const std::string &line, std::vector<std::string> &words);

// Backslash escapes of "esc" sections: \n \t \r \e \a \b \0 \\ \xHH, and
// backslash before any other character gives that character.
std::string unescape(const std::string &s);

// The values of the placeholders of one run.
struct Places {
  std::string casedir, home, tmp;
  std::string drives;           // TOVDOS_DRIVES of the run, empty for the default
};
// Replaces {{CASEDIR}}, {{CASEDIR_DOS}}, {{HOME}}, {{HOME_DOS}}, {{TMP}} and
// {{TMP_DOS}}; any other {{...}} (such as {{ANY}}) is left as it stands.
std::string expand(const std::string &s, const Places &p);

// DOS form of an absolute host path under the drive table `drives`
// ("L=DIR;..."; empty means "C=/"): "/tmp/x" gives "C:\tmp\x".
std::string dosForm(const std::string &hostPath, const std::string &drives);

}  // namespace e2e

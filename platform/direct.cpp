// Lines that need no /bin/sh: a simple command of plain words whose program
// is found on PATH, or a pipeline of such commands, is started directly, with
// what sh would have given it (the words, the environment as sh exports it,
// the message sh writes for a program that a signal ended). A pipeline stage
// that sh runs itself, such as printf, gets a sh of its own for just that
// stage. Anything else, and anything that goes wrong, is left to sh, which
// keeps its own messages and statuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/cmdline.h"
#include "platform/host.h"
#include "platform/pathsearch.h"

extern char **environ;

namespace host {

namespace {

// Built-ins and reserved words of the sh family (dash, bash as sh): sh runs
// these itself, or reads them as syntax, whatever PATH holds.
constexpr const char *shOwnWords[] = {
    ".", ":", "alias", "bg", "bind", "break", "builtin", "caller", "case", "cd", "chdir", "command",
    "compgen", "complete", "compopt", "continue", "declare", "dirs", "disown", "do", "done", "echo",
    "elif", "else", "enable", "esac", "eval", "exec", "exit", "export", "false", "fc", "fg", "fi",
    "for", "function", "getopts", "hash", "help", "history", "if", "in", "jobs", "kill", "let",
    "local", "logout", "mapfile", "popd", "printf", "pushd", "pwd", "read", "readarray", "readonly",
    "return", "select", "set", "shift", "shopt", "source", "suspend", "test", "then", "time", "times",
    "trap", "true", "type", "typeset", "ulimit", "umask", "unalias", "unset", "until", "wait", "while",
};

// Built-ins that act only on their words and their standard streams: as a
// stage of a pipeline, sh runs them in a copy of itself that has nothing
// but what a fresh sh has, so "sh -c STAGE" gives the same.
constexpr const char *shStageWords[] = {":", "echo", "false", "printf", "pwd", "test", "true"};

// A byte that means only itself to sh wherever it stands in a word.
bool plainByte(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 || std::strchr("/.-_,:@%+=", c) != nullptr;
}

// Whether a script's "#!" line names an interpreter that may run. A stage
// of a pipeline must not fail to start once the others run: sh is left to
// say what is wrong with one that would.
bool interpreterRuns(const std::string &program) {
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[256];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 2 || head[0] != '#' || head[1] != '!') return n >= 0;
  const std::string line(head + 2, static_cast<size_t>(n) - 2);
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const size_t end = line.find_first_of(" \t\n", start);
  if (end == std::string::npos) return false;   // longer than the kernel reads
  return executableFile(line.substr(start, end - start));
}

bool validName(const char *s, size_t n) {
  if (n == 0 || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (size_t i = 1; i < n; ++i)
    if (!(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) return false;
  return true;
}

}  // namespace

bool plainWords(const std::string &line, std::vector<std::string> &words) {
  words.clear();
  std::string word;
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else if (plainByte(static_cast<unsigned char>(c))) {
      word += c;
    } else {
      return false;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return !words.empty();
}

bool directCommand(const std::string &line, std::vector<std::string> &words, std::string &program, bool check) {
  if (!plainWords(line, words)) return false;
  const std::string &name = words[0];
  if (name.find('=') != std::string::npos) return false;   // an assignment for sh
  for (const char *own : shOwnWords)
    if (name == own) return false;
  if (name.find('/') == std::string::npos) return searchPath(name, PathRules::Sh, program);
  program = name;
  return !check || executableFile(program);
}

namespace {

bool shStageWord(const std::string &name) {
  for (const char *own : shStageWords)
    if (name == own) return true;
  return false;
}

}  // namespace

bool directPipeline(const std::string &line, std::vector<DirectStage> &stages) {
  stages.clear();
  size_t start = 0;
  bool program = false;
  for (;;) {
    const size_t bar = std::min(line.find('|', start), line.size());
    const bool piped = bar < line.size() || start > 0;
    const std::string text = line.substr(start, bar - start);
    DirectStage stage;
    // A lone program that cannot run fails to start, and sh is asked; a
    // stage beside others must not fail once they run.
    if (directCommand(text, stage.words, stage.program, piped)) {
      if (piped && !interpreterRuns(stage.program)) return false;
      program = true;
    } else if (!piped || !plainWords(text, stage.words) || !shStageWord(stage.words[0])) {
      return false;
    }
    stages.push_back(std::move(stage));
    if (bar == line.size()) return program;
    start = bar + 1;
  }
}

std::vector<std::string> shEnvironment() {
  std::vector<std::string> env = childEnvironment();
  // sh exports only what it can hold as a variable, and PWD as the current
  // directory: the value it got when that names the directory, else the
  // directory's name.
  std::string pwd;
  size_t kept = 0;
  for (size_t i = 0; i < env.size(); ++i) {
    const std::string &e = env[i];
    const size_t eq = e.find('=');
    if (eq == std::string::npos || !validName(e.c_str(), eq)) continue;
    if (eq == 3 && e.compare(0, 4, "PWD=") == 0) {
      pwd = e.substr(4);
      continue;
    }
    if (kept != i) env[kept] = std::move(env[i]);
    ++kept;
  }
  env.resize(kept);
  struct ::stat dot, named;
  const bool same = !pwd.empty() && pwd[0] == '/' && ::stat(".", &dot) == 0 && ::stat(pwd.c_str(), &named) == 0 &&
                    dot.st_dev == named.st_dev && dot.st_ino == named.st_ino;
  if (!same) {
    char buf[4096];
    pwd = ::getcwd(buf, sizeof buf) ? buf : "";
  }
  if (!pwd.empty()) env.push_back("PWD=" + pwd);
  return env;
}

std::string shSignalMessage(int status) {
  if (!WIFSIGNALED(status)) return {};
  const int sig = WTERMSIG(status);
  if (sig == SIGINT || sig == SIGPIPE) return {};
  std::string text = strsignal(sig);
  if (WCOREDUMP(status)) text += " (core dumped)";
  return text + "\n";
}

}  // namespace host

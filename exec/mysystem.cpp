// Running one expanded external command line: through the command processor,
// or, with "standalone" set, with the shell's own pipeline and redirection
// runner, which points the standard handles at files and pipes itself and
// starts each program directly.
#include "exec/mysystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "exec/shell4.h"
#include "platform/host.h"
#include "shell/shell.h"

namespace {

bool standalone() {
  const ZuString *value = properties.getString("standalone");
  return value && !value->empty();
}

int runStages(const char *cmd) {
  ZuVector stages;
  splitStages(cmd, stages);
  int readEnd = -1;
  int savedIn = -1;
  int result = 0;
  for (int i = 0; i < stages.size(); ++i) {
    const ZuString &text = *stages.str(i);
    errno = 0;
    if (readEnd >= 0) {
      if (savedIn < 0) savedIn = host::dupSaved(0);
      if (savedIn < 0) {   // out of descriptors: no way back to the shell's input
        std::perror("TOVAS2");
        result = -2;
        break;
      }
      ::dup2(readEnd, 0);
      ::close(readEnd);
      readEnd = -1;
    }
    if (i + 1 < stages.size()) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) < 0) {
        std::perror("TOVAS2");
        result = -1;
        break;
      }
      std::fflush(stdout);
      const int savedOut = host::dupSaved(1);
      if (savedOut < 0) {
        std::perror("TOVAS2");
        ::close(fds[0]);
        ::close(fds[1]);
        result = -2;
        break;
      }
      ::dup2(fds[1], 1);
      ::close(fds[1]);
      readEnd = fds[0];
      result = runStage(text.chars(), 1);
      std::fflush(stdout);
      ::dup2(savedOut, 1);
      ::close(savedOut);
    } else {
      result = runStage(text.chars(), 0);
    }
    if (result == -2) break;   // reported
    if (result < 0) {
      conErr << (text.length() > 110 ? "Too long command line, or bad command or file name.\n"
                                     : "Bad command or file name.\n");
      break;
    }
  }
  if (readEnd >= 0) ::close(readEnd);
  if (savedIn >= 0) {
    ::dup2(savedIn, 0);
    ::close(savedIn);
  }
  host::reapChildren();
  return result;
}

}  // namespace

int mySystem(const char *cmd) {
  if (!cmd || !*cmd) {
    removeExtraDocuments();
    return 0;
  }
  int result;
  if (!standalone()) {
    std::fflush(stdout);
    std::fflush(stderr);
    errno = 0;
    result = host::system(cmd);
    if (errno != 0) {
      std::perror("TOVAS2");
      result = -1;
    }
  } else {
    result = runStages(cmd);
  }
  removeExtraDocuments();
  return result;
}

void splitStages(const char *text, ZuVector &stages) {
  ZuString rest(text), stage;
  for (;;) {
    const int sep = rest.splitTo(stage, rest, "|");
    ZuString trimmed(stage);
    trimmed.trim();
    if (trimmed.empty()) break;
    stages.append(new ZuString(stage));
    if (!sep) break;
  }
}

int runStage(const char *text, int mode) {
  Redirect in(0), out(1), err(2);
  ZuString command;
  bool quoted = false;
  bool redirected = true;   // else the program is not started: it would write to the wrong place
  for (const char *p = text; *p;) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '<') {
      ++p;
      ZuString name;
      TovdosShell::readNextWord(p, name);
      if (in.switchTo(name, "r") < 0) {
        conErr << name << ": can't open.\n";
        redirected = false;
      }
      continue;
    } else if (!quoted && c == '>') {
      ++p;
      redirected = redirectOut(p, out) == 0 && redirected;
      continue;
    } else if (!quoted && (c == '1' || c == '2') && p[1] == '>') {
      p += 2;
      redirected = redirectHandle(p, c == '1' ? out : err) == 0 && redirected;
      continue;
    }
    command += c;
    ++p;
  }
  ZuVector words;
  command.splitTo(words);
  // Only redirections: they have been applied, and nothing is to be started.
  const int result = !redirected ? 1 : words.size() > 0 ? spawnWords(words, mode) : 0;
  err.reset();
  out.reset();
  in.reset();
  return result;
}

int spawnWords(ZuVector &words, int mode) {
  std::vector<const char *> argv;
  argv.reserve(words.size() + 1);
  for (int i = 0; i < words.size(); ++i) argv.push_back(words.str(i)->chars());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  return host::spawnvp(mode, argv[0], argv.data());
}

int redirectOut(const char *&p, Redirect &r) {
  const char *mode = redirectMode(p);
  ZuString name;
  TovdosShell::readNextWord(p, name);
  if (r.switchTo(name, mode) < 0) {
    conErr << name << ": can't open.\n";
    return -1;
  }
  return 0;
}

int redirectHandle(const char *&p, Redirect &r) {
  if (p[0] == '&' && p[1] >= '0' && p[1] <= '9') {
    const int h = p[1] - '0';
    p += 2;
    if (r.set(h) < 0) {
      conErr << "&" << h << ": can't open.\n";
      return -1;
    }
    return 0;
  }
  if (p[0] == '&' && p[1] == '-') {
    p += 2;
    return r.switchTo("nul", "w");
  }
  return redirectOut(p, r);
}

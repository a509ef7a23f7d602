// Running one expanded external command line: through the command processor,
// or, with "standalone" set, with the shell's own pipeline and redirection
// runner, which points the standard handles at files and pipes itself and
// starts each program directly.
#include "exec/mysystem.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "exec/shell4.h"
#include "foundation/quoting.h"
#include "foundation/zuhash.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/shell.h"

namespace {

bool standalone() {
  const ZuString *value = properties.getString("standalone");
  return value && !value->empty();
}

// One character of p appended to out, a double quote doubled (inside
// double quotes that is how the run-time reads a quote of the text). A
// value's backslash is a separator, as the host translation reads it: a "/"
// here, so that no backslash of a value escapes a quote for the run-time.
void appendQuotedChar(const char *&p, ZuString &out, bool data = true) {
  if (*p == '"') {
    out += "\"\"";
    ++p;
    return;
  }
  if (*p == '\\' && data) {
    out += '/';
    ++p;
    return;
  }
  const int n = ZuEncoding::charLen(p);
  out.append(p, n);
  p += n;
}

// The line as the own runner reads it: single-quoted text, and each word of
// data, become double-quoted text, so that neither holds an operator or a
// quote for the runner; the marks stay inside the quotes, so that the host
// translation reads a value's backslashes as it does for sh. A quoted run of
// ours that starts where another has just ended continues it, since the
// run-time reads "" inside quotes as a quote (the line's own "" keeps that
// meaning).
void runnerForm(const char *text, ZuString &out) {
  bool quoted = false;      // inside the line's own double quotes
  bool inData = false;
  bool dataQuote = false;   // a double quote opened around a word of data
  int justClosed = 0;       // out ends with the quote that closed a run: 1 ours, 2 the line's
  const auto open = [&](bool line) {
    if (justClosed == 1 || (justClosed == 2 && !line)) out.chop();
    else out += '"';
    justClosed = 0;
  };
  const auto close = [&](bool line) {
    out += '"';
    justClosed = line ? 2 : 1;
  };
  for (const char *p = text; *p;) {
    const char c = *p;
    if (c == dataBegin || c == dataEnd) {
      if (inData && dataQuote) {
        out += dataEnd;
        close(false);
      } else if (inData && quoted) {
        out += dataEnd;
      }
      inData = c == dataBegin;
      if (inData && quoted) out += dataBegin;
      dataQuote = false;
      ++p;
      continue;
    }
    if (inData && quoted) {
      appendQuotedChar(p, out);
    } else if (inData && isWhite(c)) {
      if (dataQuote) {
        out += dataEnd;
        close(false);
      }
      dataQuote = false;
      out += ' ';
      ++p;
    } else if (inData) {
      if (!dataQuote) {
        open(false);
        out += dataBegin;
      }
      dataQuote = true;
      appendQuotedChar(p, out);
    } else if (quoted && c == '\\' && (p[1] == '"' || p[1] == '\\')) {
      // An escaped quote inside the line's quotes, as the run-time reads it.
      out.append(p, 2);
      p += 2;
    } else if (c == '"') {
      if (quoted) close(true);
      else open(true);
      quoted = !quoted;
      ++p;
      continue;
    } else if (const int span = !quoted && c == '\'' ? singleQuoteSpan(p) : 0; span > 0) {
      // An empty piece of data after the quote: the text is no quoted DOS
      // path for the host translation either.
      const char *end = p + span - 1;
      open(false);
      out += dataBegin;
      out += dataEnd;
      for (++p; p < end;) {
        // Backslashes before a quote, ours or one of the text, doubled: the
        // run-time reads them as escapes there, and as written elsewhere.
        int run = 0;
        while (p + run < end && p[run] == '\\') ++run;
        if (run > 0) {
          out.append(p, run);
          if (p + run == end || p[run] == '"') out.append(p, run);
          p += run;
          continue;
        }
        appendQuotedChar(p, out, false);
      }
      close(false);
      ++p;
      continue;
    } else {
      out.appendChar(p);
    }
    justClosed = 0;
  }
}

int runStages(const char *cmd) {
  ZuString line;
  runnerForm(cmd, line);
  // "start" runs the rest in the background with input from nul, as the
  // command processor's start does.
  ZuString first, rest;
  line.splitTo(first, rest);
  const bool background = first.icompare("start") == 0;
  if (background) {
    if (rest.empty()) return 0;
    line = rest;
  }
  // At a terminal the pipeline is one job, under the text as typed.
  const char *shown = cmd;
  while (isWhite(*shown)) ++shown;
  if (background) shown += 5;
  while (isWhite(*shown)) ++shown;
  const host::JobScope job(shown, background);
  ZuVector stages;
  splitStages(line.chars(), stages);
  Redirect input(0);
  if (background) input.switchTo("nul", "r");
  std::vector<int> started;   // earlier stages of the pipeline
  int readEnd = -1;
  int savedIn = -1;
  int result = 0;
  for (int i = 0; i < stages.size(); ++i) {
    const ZuString &text = *stages.str(i);
    const bool last = i + 1 == stages.size();
    errno = 0;
    if (readEnd >= 0) {
      if (savedIn < 0) savedIn = host::dupSaved(0);
      if (savedIn < 0) {   // out of descriptors: no way back to the shell's input
        std::perror("TOVAS2");
        result = -2;
        break;
      }
      host::moveHandle(readEnd, 0);
      host::closeHandle(readEnd);
      readEnd = -1;
    }
    if (!last) {
      int fds[2];
      if (host::openPipe(fds) < 0) {
        std::perror("TOVAS2");
        result = -1;
        break;
      }
      const int savedOut = host::dupSaved(1);
      if (savedOut < 0) {
        std::perror("TOVAS2");
        host::closeHandle(fds[0]);
        host::closeHandle(fds[1]);
        result = -2;
        break;
      }
      host::moveHandle(fds[1], 1);
      host::closeHandle(fds[1]);
      readEnd = fds[0];
      result = runStage(text.chars(), 1);
      host::restoreHandle(savedOut, 1);
      if (result > 0) started.push_back(result);
    } else {
      result = runStage(text.chars(), background ? 1 : 0);
    }
    if (result == -1) {
      conErr << (text.length() > 110 ? "Too long command line, or bad command or file name.\n"
                                     : "Bad command or file name.\n");
      // The stages already running would wait for a reader or a writer
      // that never comes.
      for (const int pid : started) host::finishChild(pid, true);
      started.clear();
      break;
    }
  }
  host::closeHandle(readEnd);
  host::restoreHandle(savedIn, 0);
  input.reset();
  if (!background)
    for (const int pid : started) host::finishChild(pid, false);
  host::reapChildren();
  if (background) return result == -1 ? 127 : 0;
  // A program that could not be started; a redirection that failed.
  return result == -1 ? 127 : result == -2 ? 1 : result;
}

}  // namespace

void runnerLine(const char *cmd, ZuString &line) { runnerForm(cmd, line); }

bool standaloneRunner() { return standalone(); }

int mySystem(const char *cmd) {
  if (!cmd || !*cmd) {
    removeExtraDocuments();
    return 0;
  }
  int result;
  if (!standalone()) {
    errno = 0;
    result = host::system(cmd);
    std::string path, name;
    if (errno != 0 && !host::commandProcessor(path, name)) {
      conErr << "comspec " << properties.getString("comspec")->chars() << ": no such program.\n";
      result = -1;
    } else if (errno != 0) {
      std::perror("TOVAS2");
      result = -1;
    }
  } else {
    result = runStages(cmd);
  }
  if (result < 0) result = 127;   // could not be started: as sh reports it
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
  int failed = 0;
  for (const char *p = text; *p && !failed;) {
    const char c = *p;
    // "1>" and "2>" only at the start of a word, as sh reads them: file2>out
    // writes "file2".
    const bool wordStart = p == text || isWhite(p[-1]);
    if (const int w = ZuEncoding::charLen(p); w > 1) {
      command.append(p, w);   // a trail byte is no quote, escape or operator
      p += w;
      continue;
    }
    if (quoted && c == '\\' && (p[1] == '"' || p[1] == '\\')) {
      command.append(p, 2);
      p += 2;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '<') {
      ++p;
      ZuString name;
      TovdosShell::readNextWord(p, name);
      stripDataMarks(name);
      if (in.switchTo(name, "r") < 0) {
        conErr << name << ": can't open.\n";
        failed = -1;
      }
      continue;
    } else if (!quoted && c == '>') {
      ++p;
      failed = redirectOut(p, out);
      continue;
    } else if (!quoted && wordStart && (c == '1' || c == '2') && p[1] == '>') {
      p += 2;
      failed = redirectHandle(p, c == '1' ? out : err);
      continue;
    }
    command += c;
    ++p;
  }
  ZuVector words;
  command.splitTo(words);
  // Only redirections: they have been applied, and nothing is to be started.
  // A redirection that failed: the program does not run.
  const int result = failed ? -2 : words.size() > 0 ? spawnWords(words, mode) : 0;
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
  return host::spawnvp(mode, argv[0], argv.data());
}

int redirectOut(const char *&p, Redirect &r) {
  const char *mode = redirectMode(p);
  ZuString name;
  TovdosShell::readNextWord(p, name);
  stripDataMarks(name);
  if (r.switchTo(name, mode) == 0) return 0;
  conErr << name << ": can't open.\n";
  return -1;
}

int redirectHandle(const char *&p, Redirect &r) {
  if (p[0] == '&' && p[1] >= '0' && p[1] <= '9') {
    const int h = p[1] - '0';
    p += 2;
    if (r.set(h) >= 0) return 0;
    conErr << "&" << h << ": can't open.\n";
    return -1;
  }
  if (p[0] == '&' && p[1] == '-') {
    p += 2;
    if (r.switchTo("nul", "w") == 0) return 0;
    conErr << "&-: can't open.\n";
    return -1;
  }
  return redirectOut(p, r);
}

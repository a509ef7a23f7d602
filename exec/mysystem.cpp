// Running one expanded external command line: through the command processor,
// or, with "standalone" set, with the shell's own pipeline and redirection
// runner, which points the standard handles at files and pipes itself and
// starts each program directly.
#include "exec/mysystem.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "exec/shell4.h"
#include "foundation/commandtext.h"
#include "foundation/lexer.h"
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

// The character at i of text appended to out as origin, a double quote
// doubled (inside double quotes that is how the run-time reads a quote of
// the text). A value's backslash is a separator, as the host translation
// reads it: a "/" here, so that no backslash of a value escapes a quote for
// the run-time. The index of the next character.
// continues: the character goes on the span that out ends with.
int appendQuotedChar(const CommandText &text, int i, CommandText &out, Origin origin, bool continues,
                     bool data = true) {
  const char c = text.chars()[i];
  if (c == '"') {
    out.appendFrom(origin, "\"\"", 2, continues);
    return i + 1;
  }
  if (c == '\\' && data) {
    out.appendFrom(origin, "/", 1, continues);
    return i + 1;
  }
  const int n = text.charLen(i);
  out.appendFrom(origin, text.chars() + i, n, continues);
  return i + n;
}

// The line as the own runner reads it: single-quoted text, and each word of
// data, become double-quoted text, so that neither holds an operator or a
// quote for the runner; the data keeps its origin inside the quotes, so that
// the host translation reads a value's backslashes as it does for sh. A
// quoted run of ours that starts where another has just ended continues it,
// since the run-time reads "" inside quotes as a quote (the line's own ""
// keeps that meaning).
void runnerForm(const CommandText &text, CommandText &out) {
  const char *const s = text.chars();
  bool dataQuote = false;   // a double quote opened around a word of data
  int justClosed = 0;       // out ends with the quote that closed a run: 1 ours, 2 the line's
  int runBegin = 0, runEnd = 0;   // the run of one origin that i stands in
  const auto open = [&](bool line) {
    if (justClosed == 1 || (justClosed == 2 && !line)) out.chop();
    else out.appendTyped('"');
    justClosed = 0;
  };
  const auto close = [&](bool line) {
    out.appendTyped('"');
    justClosed = line ? 2 : 1;
  };
  LineScanner scan(text);
  while (scan.next()) {
    const int i = scan.at();
    if (i >= runEnd) {
      // A new origin: the quote around a word of data ends with its value.
      if (dataQuote) close(false);
      dataQuote = false;
      runBegin = i;
      runEnd = scan.runEnd();
    }
    const char c = s[i];
    const Origin origin = scan.origin();
    const bool quoted = scan.inDouble();   // for a quote: the state before it
    if (scan.inData() && quoted) {
      appendQuotedChar(text, i, out, origin, i > runBegin);
    } else if (scan.inData() && isWhite(c)) {
      if (dataQuote) close(false);
      dataQuote = false;
      out.appendTyped(' ');
    } else if (scan.inData()) {
      if (!dataQuote) open(false);
      dataQuote = true;
      appendQuotedChar(text, i, out, origin, i > runBegin);
    } else if (scan.kind() == LineScanner::Quote) {
      if (quoted) close(true);
      else open(true);
      continue;
    } else if (scan.kind() == LineScanner::Single) {
      // Its text keeps its origin: it is no quoted DOS path for the host
      // translation either.
      const int end = i + scan.length() - 1;
      open(false);
      for (int k = i + 1; k < end;) {
        // Backslashes before a quote, ours or one of the text, doubled: the
        // run-time reads them as escapes there, and as written elsewhere.
        int run = 0;
        while (k + run < end && s[k + run] == '\\') ++run;
        if (run > 0) {
          out.appendFrom(Origin::SingleQuoted, s + k, run, true);
          if (k + run == end || s[k + run] == '"') out.appendFrom(Origin::SingleQuoted, s + k, run, true);
          k += run;
          continue;
        }
        k = appendQuotedChar(text, k, out, Origin::SingleQuoted, true, false);
      }
      close(false);
      continue;
    } else {
      // A character, or an escaped quote inside the line's quotes, as the
      // run-time reads it.
      out.appendTyped(s + i, scan.length());
    }
    justClosed = 0;
  }
  if (dataQuote) close(false);
}

int runStages(const CommandText &cmd) {
  CommandText line;
  runnerForm(cmd, line);
  // "start" runs the rest in the background with input from nul, as the
  // command processor's start does.
  ZuString first;
  CommandText rest;
  line.splitFirstWord(first, rest);
  const bool background = first.icompare("start") == 0;
  if (background) {
    if (rest.empty()) return 0;
    line = rest;
  }
  // At a terminal the pipeline is one job, under the text as typed.
  const char *shown = cmd.chars();
  while (isWhite(*shown)) ++shown;
  if (background) shown += 5;
  while (isWhite(*shown)) ++shown;
  const host::JobScope job(shown, background);
  std::vector<CommandText> stages;
  splitStages(line, stages);
  Redirect input(0);
  if (background) input.switchTo("nul", "r");
  std::vector<int> started;   // earlier stages of the pipeline
  int readEnd = -1;
  int savedIn = -1;
  int result = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    const CommandText &text = stages[i];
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
      result = runStage(text, 1);
      host::restoreHandle(savedOut, 1);
      if (result > 0) started.push_back(result);
    } else {
      result = runStage(text, background ? 1 : 0);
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

void runnerLine(const CommandText &cmd, CommandText &line) { runnerForm(cmd, line); }

bool standaloneRunner() { return standalone(); }

int mySystem(const CommandText &cmd) {
  if (cmd.empty()) {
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

void splitStages(const CommandText &text, std::vector<CommandText> &stages) {
  CommandText rest(text), stage;
  for (;;) {
    const int sep = rest.splitAt("|", stage, rest);
    ZuString trimmed(stage.bytes());
    trimmed.trim();
    if (trimmed.empty()) break;
    stages.push_back(stage);
    if (!sep) break;
  }
}

int runStage(const CommandText &text, int mode) {
  Redirect in(0), out(1), err(2);
  CommandText command;
  int failed = 0;
  const char *const s = text.chars();
  const int len = text.length();
  LineScanner scan(text);
  while (!failed && scan.next()) {
    const int i = scan.at();
    const char c = s[i];
    const char *p = s + i;
    // "1>" and "2>" only at the start of a word, as sh reads them: file2>out
    // writes "file2".
    const bool wordStart = i == 0 || isWhite(s[i - 1]);
    // Anything but a typed character outside quotes is text of a word; so
    // is a trail byte.
    if (!scan.plain() || scan.length() > 1) {
      command.append(text, i, i + scan.length());
      continue;
    }
    if (c == '<') {
      ++p;
      ZuString name;
      TovdosShell::readNextWord(p, name);
      if (in.switchTo(name, "r") < 0) {
        conErr << name << ": can't open.\n";
        failed = -1;
      }
    } else if (c == '>') {
      ++p;
      failed = redirectOut(p, out);
    } else if (wordStart && (c == '1' || c == '2') && i + 1 < len && s[i + 1] == '>') {
      p += 2;
      failed = redirectHandle(p, c == '1' ? out : err);
    } else {
      command.append(text, i, i + 1);
      continue;
    }
    scan.skipTo(static_cast<int>(p - s));
  }
  std::vector<CommandText> words;
  command.splitWords(words);
  // Only redirections: they have been applied, and nothing is to be started.
  // A redirection that failed: the program does not run.
  const int result = failed ? -2 : !words.empty() ? host::spawnvp(mode, words) : 0;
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

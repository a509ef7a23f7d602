// The interpreter loop, the "&&"/"||" level, the rebuilt line (labels,
// background, pipeline segments, aliases, associations) and dispatch to
// built-ins, subroutines and external programs. Reading commands is in
// readcommand.cpp.
#include "shell/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "editor/history.h"
#include "exec/backquote.h"
#include "exec/mysystem.h"
#include "exec/shell4.h"
#include "foundation/lexer.h"
#include "foundation/quoting.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "shell/bufshell.h"
#include "shell/dosshell.h"
#include "shell/variables.h"
#include "shell/variants.h"

ZuHash TovdosShell::command(256);
ZuHash aliases(256);
ZuHash functions(256);

namespace {

// Nesting levels held in the whole program, and whether one was refused.
int activeLevels = 0;
constexpr int maxLevels = 50;
bool unwindingNow = false;

}  // namespace

TovdosShell::TovdosShell(TovdosShell *caller)
    : out_(new StreamWriter(stdout)),
      err_(new StreamWriter(stderr)),
      in_(new StreamReader(stdin)),
      parent(caller) {}

TovdosShell::~TovdosShell() {
  delete out_;
  delete err_;
  delete in_;
}

void TovdosShell::setOut(Writer *w) {
  if (w == out_) return;
  delete out_;
  out_ = w;
}

void TovdosShell::setErr(Writer *w) {
  if (w == err_) return;
  delete err_;
  err_ = w;
}

void TovdosShell::setIn(Reader *r) {
  if (r == in_) return;
  delete in_;
  in_ = r;
}

namespace {

// A plain stream object over fp: what resetStreams would install anyway.
bool isStandard(const Writer *w, std::FILE *fp) {
  return w && typeid(*w) == typeid(StreamWriter) && static_cast<const StreamWriter *>(w)->fp() == fp;
}

bool isStandard(const Reader *r) {
  return r && typeid(*r) == typeid(StreamReader) && static_cast<const StreamReader *>(r)->fp() == stdin;
}

// A redirection of the command that could not take all of its output (a full
// disk): reported, and the command fails.
// Memory ran out while the command was built or ran (its text may be cut):
// said once, and the command fails.
bool outOfMemorySince(int failures) {
  if (!allocationFailedSince(failures)) return false;
  conErr << "tovdos: out of memory\n";
  return true;
}

// A built-in's output that went to a program: the program's status is the
// command's, as the last stage's is in a pipeline of programs.
void finishPipe(TovdosShell &shell) {
  if (auto *pipe = dynamic_cast<PipeWriter *>(*shell.outSlot())) {
    const int status = pipe->close();
    if (status >= 0) shell.setExitStatus(status);
  }
}

bool outputLost(TovdosShell &shell) {
  for (Writer *w : {*shell.outSlot(), *shell.errSlot()}) {
    if (!w || isStandard(w, stdout) || isStandard(w, stderr)) continue;
    if (const int e = w->writeError()) {
      const FileWriter *file = dynamic_cast<const FileWriter *>(w);
      conErr << (file ? file->path().chars() : "output") << ": " << std::strerror(e) << "\n";
      return true;
    }
  }
  return false;
}

}  // namespace

// Only what a command redirected is replaced; most commands redirect nothing.
void TovdosShell::resetStreams() {
  if (!isStandard(out_, stdout)) setOut(new StreamWriter(stdout));
  if (!isStandard(err_, stderr)) setErr(new StreamWriter(stderr));
  if (!isStandard(in_)) setIn(new StreamReader(stdin));
}

void TovdosShell::pushPrompt(const char *text) { nesting.append(new ZuString(text)); }

void TovdosShell::popPrompt() {
  if (nesting.size() > 0) nesting.deleteAt(nesting.size() - 1);
}

const ZuString *TovdosShell::topPrompt() const { return static_cast<const ZuString *>(nesting.top()); }

NestingLevel::NestingLevel() : refused_(activeLevels >= maxLevels) {
  if (!refused_) {
    ++activeLevels;
  } else if (!unwindingNow) {
    conErr << "!!! too deep nesting shell !!!\n";
    unwindingNow = true;
  }
}

NestingLevel::~NestingLevel() {
  if (!refused_) --activeLevels;
  if (activeLevels == 0) unwindingNow = false;
}

bool NestingLevel::unwinding() { return unwindingNow; }

int TovdosShell::mainloop() {
  const NestingLevel level;
  if (level.refused()) return -1;
  int result = 0;
  for (;;) {
    // The nested runs end; the outermost loop goes on with its next command.
    if (unwindingNow) {
      if (activeLevels > 1) return -1;
      unwindingNow = false;
    }
    // A statement that holds data is one command already: the first stage's
    // cuts and substitutions, which read text, never see its values.
    CommandText statement;
    if (pendingLine.empty() && readDataStatement(statement)) {
      if (interpret(statement) == -1 || endLoop) {
        if (host::interruptPending()) result = -2;
        endLoop = false;
        break;
      }
      continue;
    }
    ZuString cmd;
    const int r = readcommand(cmd);
    if (r == ABANDONED) {
      // Out of every block that was open, back at the first prompt.
      while (topPrompt()) popPrompt();
      continue;
    }
    if (r < 0) break;
    if (interpret(cmd) == -1 || endLoop) {
      if (host::interruptPending()) result = -2;
      endLoop = false;
      break;
    }
  }
  return NestingLevel::unwinding() ? -1 : result;
}

namespace {

// While a nested shell runs, the standard handles 1 and 2 point where the
// calling shell's writers go (a file, a pipe, nul, each other), so that the
// nested built-ins, writing to the handles, and its programs, inheriting
// them, all follow the caller's redirection. The caller's writers are set
// aside meanwhile (the nested shell may be the caller itself, a recursive
// subroutine, whose commands replace their writers); all is put back after.
class HandlesFollowWriters {
 public:
  explicit HandlesFollowWriters(TovdosShell &running)
      : shell(running), out(*running.outSlot()), err(*running.errSlot()),
        moves(!isStandard(out, stdout) || !isStandard(err, stderr)) {
    if (moves) host::settleOutput();
    const auto *outClone = dynamic_cast<const WriterClone *>(out);
    const auto *errClone = dynamic_cast<const WriterClone *>(err);
    if (!errClone) follow(handle2, err, stderr);
    if (!outClone) follow(handle1, out, stdout);
    if (outClone) handle1.set(2);
    if (errClone) handle2.set(1);
    *shell.outSlot() = new StreamWriter(stdout);
    *shell.errSlot() = new StreamWriter(stderr);
  }
  ~HandlesFollowWriters() {
    if (moves) host::settleOutput();
    delete *shell.outSlot();
    delete *shell.errSlot();
    *shell.outSlot() = out;
    *shell.errSlot() = err;
    handle1.reset();
    handle2.reset();
  }
  HandlesFollowWriters(const HandlesFollowWriters &) = delete;
  HandlesFollowWriters &operator=(const HandlesFollowWriters &) = delete;

 private:
  static void follow(Redirect &handle, Writer *w, std::FILE *standard) {
    if (dynamic_cast<NullWriter *>(w)) {
      handle.switchTo("nul", "w");
      return;
    }
    const auto *stream = dynamic_cast<StreamWriter *>(w);
    if (stream && stream->fp() != standard && stream->fd() >= 0) handle.set(stream->fd());
  }

  TovdosShell &shell;
  Writer *out;
  Writer *err;
  const bool moves;   // a handle is pointed elsewhere (a loop body usually writes where we do)
  Redirect handle1{1};
  Redirect handle2{2};
};

}  // namespace

int TovdosShell::runNested(TovdosShell &nested) {
  bool first = true;
  return runNested(nested, [&first] { return std::exchange(first, false); });
}

int TovdosShell::runNested(TovdosShell &nested, const std::function<bool()> &next) {
  int r = 0;
  TovdosShell *const outerRunBy = nested.runBy;   // a recursive call runs the same body
  {
    const HandlesFollowWriters handles(*this);
    nested.exitCode = exitCode;
    nested.runBy = this;
    while (r == 0 && nested.passedLabel.empty() && next()) {
      nested.lastResult = 0;
      r = nested.mainloop();
    }
    nested.runBy = outerRunBy;
    exitCode = nested.exitCode;
    lastResult = nested.lastResult;
  }
  if (r < 0) fail();
  if (r < 0 || nested.passedLabel.empty()) return r;
  const ZuString label(nested.passedLabel);
  nested.passedLabel.erase();
  if (jump(label) != 0) endLoop = true;
  return 1;
}

int TovdosShell::jump(const ZuString &label) {
  ZuString name(label);
  name.trim();
  const int r = goLabel(name);
  if (r == 0) return 0;
  if (r == -1 && runBy) {
    passedLabel = name;
    return -1;
  }
  *err() << name << ": no such label.\n";
  fail();
  return r == -1 ? 0 : -1;   // the keyboard or one line goes on; a script ends
}

int TovdosShell::interpretNested(const CommandText &line) {
  const NestingLevel level;
  if (level.refused()) {
    fail();
    return 0;
  }
  return interpret(line);
}

int TovdosShell::interpret(const CommandText &cmd) {
  if (NestingLevel::unwinding()) return 0;
  const CommandText text(cmd);
  const char *s = text.chars();
  const int n = text.length();
  // Without either byte there is no "&&" or "||" to look for.
  if (!std::memchr(s, '&', n) && !std::memchr(s, '|', n)) return interpret1(text);
  int start = 0;
  bool skip = false;   // the part after the operator just passed does not run
  int lastRun = 0;     // the result of the last part that ran
  LineScanner scan(text, backquotesOn());
  while (scan.next()) {
    const int i = scan.at();
    if (i < start || !scan.plain()) continue;
    const char c = scan.byte();
    if ((c == '&' || c == '|') && i + 1 < text.runEnd(i) && s[i + 1] == c) {
      // A part of the chain that does not run leaves the result as it is,
      // so "||" after a failed "&&" part runs.
      if (!skip) lastRun = interpret1(text.slice(start, i));
      if (lastRun == -1 || endLoop) return -1;   // exit (or Ctrl-C, a goto) ends the chain too
      if (NestingLevel::unwinding()) return 0;   // the loop ends or goes on
      skip = (c == '&') == (lastResult != 0);
      start = i + 2;
    }
  }
  if (start == 0) return interpret1(text);
  if (skip) return lastRun;
  return interpret1(text.slice(start));
}

// The word's extension has an interpreter registered with suffix: the
// segment rewritten as that command, the file found along PATH and ARGS.
bool TovdosShell::associate(const ZuString &word, const ZuString &key, const CommandText &args, CommandText &out) {
  const int dot = key.findLastOf(".");
  if (dot < 0 || key.findOf("/\\", dot) >= 0) return false;
  ZuString ext;
  dequote(key.chars() + dot + 1, ext);
  const ZuString *program = DosShell::executableSuffix.getString(ext.chars());
  if (!program) return false;
  // Host file names keep their case, so the search takes the word as typed.
  ZuString name, path;
  dequote(word.chars(), name);
  out << program->chars() << ' ';
  if (which(name.chars(), path) == 0) {
    if (path.findOf(" \t") >= 0) out << '"' << path.chars() << '"';
    else out << path.chars();
  } else {
    out.appendTyped(word);
  }
  out << ' ';
  out.append(args);
  return true;
}

void TovdosShell::rebuildSegment(const CommandText &segment, CommandText &out) {
  // The arguments go to out straight from the segment, unless an alias or
  // an interpreter takes them.
  int start, end, from, to;
  segment.firstWordAt(start, end, from, to);
  const CommandText first(segment.slice(start, end));
  // A value as the command word is data: no alias, association or slashes.
  if (first.hasData()) {
    out.append(first);
    out << ' ';
    out.append(segment, from, to);
    return;
  }
  ZuString word(first.bytes());
  // single-quoted text stays as written (a quote is no byte of another character)
  if (!std::memchr(word.chars(), '\'', word.length())) word.slash2yen();
  ZuString key(word);
  key.downcase();
  if (const ZuString *text = aliases.getString(key.chars())) {
    const CommandText args(segment.slice(from, to));
    std::vector<CommandText> argv;
    argv.emplace_back(word);
    args.splitWords(argv);
    expandAliasMacros(*text, argv, args, out);
    return;
  }
  // Only a word with an extension has an interpreter.
  if (std::memchr(key.chars(), '.', key.length()) && associate(word, key, segment.slice(from, to), out)) return;
  out.appendTyped(word);
  out << ' ';
  out.append(segment, from, to);
}

int TovdosShell::rebuild(const CommandText &piece, CommandText &rebuilt) {
  CommandText line(piece);
  line.trim();
  if (line.empty()) return 0;
  const char *s = line.chars();
  const int n = line.length();
  if (n == 2 && !line.hasData() && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
    ZuDir::chdrive(s[0]);
    return 0;
  }
  if (s[0] == ':' && !line.dataAt(0)) {
    ZuString name(s + 1);
    name.trim();
    name.downcase();
    if (!name.empty()) setLabel(name);
    return 0;
  }

  // "2>&1" and "|&" at the end are redirections, not a background start.
  if (s[n - 1] == '&' && !line.dataAt(n - 1) && (n < 2 || line.dataAt(n - 2) || (s[n - 2] != '>' && s[n - 2] != '|'))) {
    const ZuString *start = properties.getString("start");
    rebuilt << (start ? start->chars() : "start") << ' ';
    line.chop();
  }

  CommandText rest(line);
  for (;;) {
    CommandText segment, after;
    const int sep = rest.splitAt("|", segment, after, backquotesOn());
    if (sep && !after.empty() && after.chars()[0] == '&' && !after.dataAt(0)) {
      after = after.slice(1);
      segment << " 2>&1";
    }
    rebuildSegment(segment, rebuilt);
    if (!sep) break;
    rebuilt << " | ";
    rest = after;
  }
  return 1;
}

int TovdosShell::interpret1(const CommandText &piece) {
  errno = 0;
  const int failures = allocationFailures();
  CommandText rebuilt;
  if (rebuild(piece, rebuilt) == 0) return 0;
  if (outOfMemorySince(failures)) {
    fail();
    return 0;
  }
  return interpret2(rebuilt);
}

void TovdosShell::removeHereDocument() {
  if (hereDocFile.empty()) return;
  host::remove(hereDocFile.chars());
  hereDocFile.erase();
}

int TovdosShell::interpret2(const CommandText &text) {
  // The one place where signals that came meanwhile are acted on.
  if (host::checkSignals()) return interrupted();
  flushIdleOutput();
  ZuString word;
  CommandText args;
  // A brace definition's body is expanded when it runs, not when defined.
  if (std::memchr(text.chars(), '{', text.length())) {
    CommandText first;
    text.splitFirstWord(first, args);
    word = first.bytes();
    if (word.lastchar() == '{' && !first.dataAt(first.length() - 1)) {   // a value's "{" opens nothing
      sub_brace_start(*this, word, args);
      return 0;
    }
  }
  const int failures = allocationFailures();
  // Values of variables are data: the spans of the expanded line say where.
  CommandText line(text);
  if (VariableFilter::applies(text.bytes())) {
    VariableFilter expand(*this, true);
    expand.expand(text, line);
  }
  {
    int start, end, from, to;
    line.firstWordAt(start, end, from, to);
    word.assign(line.chars() + start, end - start);
    args = line.slice(from, to);
    if (word.lastchar() == '{' && !line.dataAt(end - 1)) {
      sub_brace_start(*this, word, args);
      return 0;
    }
  }
  if (word.empty()) return 0;   // nothing left after expansion
  ZuString key(word);
  key.downcase();

  const TovdosCommand *builtin = static_cast<const TovdosCommand *>(command.get(key));
  // kill %N signals a job of the shell's; any other kill line is the program's.
  if (!builtin && key == "kill" && (args.chars()[0] == '%' || std::strstr(args.chars(), " %")))
    builtin = static_cast<const TovdosCommand *>(command.get("__kill__"));
  if (builtin) {
    lastResult = 0;
    // What a built-in leaves behind goes, whether it ran or not.
    const auto cleanUp = [&] {
      resetStreams();
      removeHereDocument();
    };
    const auto finished = [&](int r) {
      finishPipe(*this);
      if (outputLost(*this) || outOfMemorySince(failures)) fail();
      cleanUp();
      return r != 0 ? -1 : 0;
    };
    const auto notRun = [&] {
      fail();
      cleanUp();
      return 0;
    };
    // if and else: the arguments as written, their values still data.
    if (builtin->textHandler) return finished(builtin->textHandler(*this, args));
    ZuString expanded, inputFile;
    if (explode4internal(args, expanded, builtin->readsInput ? &inputFile : nullptr) != 0 ||
        outOfMemorySince(failures))
      return notRun();
    Redirect input(0);
    if (!inputFile.empty() && input.switchTo(inputFile, "r") < 0) {
      conErr << inputFile << ": can't open.\n";
      return notRun();
    }
    return finished(builtin->handler(*this, expanded));
  }

  if (BufferedShell *sub = dynamic_cast<BufferedShell *>(functions.get(key))) {
    callSub(*sub, word, args);
  } else {
    CommandText expanded;
    // Built-ins write through stdio, programs to the handles. Built-ins need
    // no flush of their own: whatever else writes where they do flushes first.
    host::settleOutput();
    if (explode4external(line, expanded) == 0) {
      host::settleOutput();
      if (outOfMemorySince(failures)) fail();
      else setExitStatus(mySystem(expanded));
    } else {
      fail();
    }
  }
  removeHereDocument();
  return 0;
}

// The call line's redirections and pipe take the whole run of the body;
// they and the expansion stages never reach its arguments.
int TovdosShell::callSub(BufferedShell &sub, const ZuString &word, const CommandText &args) {
  lastResult = 0;
  CommandText expanded;
  ZuString inputFile;
  int r = -1;
  if (explode4internal(args, expanded, &inputFile) == 0) {
    Redirect input(0);
    if (!inputFile.empty() && input.switchTo(inputFile, "r") < 0) {
      conErr << inputFile << ": can't open.\n";
      fail();
      resetStreams();
      return -1;
    }
    ZuVector *argv = new ZuVector;
    argv->append(new ZuString(word));
    splitDataWords(expanded, *argv);
    r = sub.call(*this, argv);
  } else {
    fail();
  }
  resetStreams();
  return r;
}

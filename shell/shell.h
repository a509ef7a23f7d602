// The interpreter. Every shell the system runs (the keyboard, a script file,
// one command line, a subroutine or loop body) is a TovdosShell; the variants
// differ only in where their lines come from.
//
// The road of a command line: readcommand (comments, history and brace
// substitution, continuation, " ;" and "&" splitting) -> interpret ("&&",
// "||") -> interpret1 (drive letters, labels, background, pipeline segments,
// aliases, extension associations) -> interpret2 (variables, dispatch).
//
// The names of the interpreter, and where each lives:
//   TovdosShell        one running shell: its line source, writers and status
//   mainloop           reads and runs commands until the source ends or exit
//   readcommand        the next command from the line source (readcommand.cpp)
//   preprocessHistory  "!" substitution against the history (editor/history.cpp)
//   brace_expand       the brace groups of a line (exec/backquote.cpp)
//   interpret          a command cut at "&&" and "||"
//   interpret1         drive letters, labels, background, segments, aliases,
//                      associations
//   interpret2         variables, then the dispatch to a built-in, a
//                      subroutine or a program
//   command            the command table, name to TovdosCommand; the program
//                      fills it (commands/builtins.cpp)
//   aliases, functions the alias texts; the subroutine bodies (BufferedShell)
//   VariableFilter     %NAME% and $NAME in a line (variables.cpp)
//   shell4             the expansion and redirection stage (exec/shell4.cpp):
//   explode4internal     a built-in's arguments expanded, its redirections
//                        and bar installed
//   explode4external     an external line expanded: the command word's path,
//                        folder abbreviations, back-quotes, here-documents
//   doHereDocument       a "<<" document read into a temporary file
//   captureBackquote   a back-quoted command run by this shell, its output
//                      captured (exec/backquote.cpp)
//   fnexplode          a wildcard word to the names it matches (fs/wildcard.cpp)
//   mySystem           an external line run: by sh, or with "standalone" by
//                      the own runner (exec/mysystem.cpp)
//   splitStages, runStage  the own runner's pipeline stages; one stage with
//                      its redirections (exec/mysystem.cpp)
//   Redirect           a standard handle pointed at a file for one program
//                      (io/writer.cpp)
//   readWord, readNextWord, skipSpc, enquote, dequote
//                      words and quotes (words.cpp)
//   ScriptShell, OneLineShell  a script file; one line given as text
//                      (variants.cpp)
//   BufferedShell      the body of a loop or subroutine (bufshell.cpp)
//   InteractiveShell   the keyboard shell, with DosShell as its editor
//                      (interactive.cpp)
//   DosShell           the editor's front end: the prompt and its "$"
//                      escapes, the command-name candidates (dosshell.cpp)
#pragma once

#include <functional>
#include <vector>

#include "foundation/commandtext.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "io/reader.h"
#include "io/writer.h"

class BufferedShell;
class History;
class TovdosShell;

typedef int (*TovdosHandler)(TovdosShell &shell, const ZuString &args);
typedef int (*TovdosTextHandler)(TovdosShell &shell, const CommandText &args);

// One entry of the command table.
class TovdosCommand : public ZuObject {
 public:
  explicit TovdosCommand(TovdosHandler h) : handler(h) {}
  TovdosHandler handler;
  // When set, the arguments reach this handler instead as written, their
  // values still data: its command expands them (if and else, whose
  // redirections belong to the command they run).
  TovdosTextHandler textHandler = nullptr;
  // What it runs reads standard input: "<" on its line redirects it.
  bool readsInput = false;
};

// One level of the interpreter's nesting. Every re-entry holds one while it
// runs: a shell loop, the command of a one-line if or else, a back-quoted
// command. At most 50 are held at once; the one refused gives the nesting
// message, and every nested run then ends, back to the outermost loop,
// which goes on with its next command.
class NestingLevel {
 public:
  NestingLevel();
  ~NestingLevel();
  NestingLevel(const NestingLevel &) = delete;
  NestingLevel &operator=(const NestingLevel &) = delete;
  bool refused() const { return refused_; }
  // A level was refused and the nested runs are ending.
  static bool unwinding();

 private:
  bool refused_;
};

class TovdosShell : public ZuObject {
 public:
  explicit TovdosShell(TovdosShell *parent);
  ~TovdosShell() override;

  // The line source. readline: the line's length, or negative at the end;
  // ABANDONED when the user gave up the command at a continuation prompt:
  // whatever is reading it stops, and nothing of the command runs.
  static constexpr int ABANDONED = -3;
  virtual int readline(ZuString &line) = 0;
  // The next line when it is a statement that holds data (of a body a
  // one-line if defined), which runs as it is: true, and the line read.
  virtual bool readDataStatement(CommandText &) { return false; }
  virtual History *getHistoryObject() { return nullptr; }
  virtual bool operator!() const = 0;
  virtual operator const void *() const { return !*this ? nullptr : this; }
  virtual int setLabel(ZuString &) { return -1; }
  // 0 when the next line read is the one after the label; -1 for a shell
  // without labels of its own; -2 when it has labels but not this one.
  virtual int goLabel(ZuString &) { return -1; }
  virtual int argc() const { return 0; }
  virtual const ZuString *argv(int) const { return nullptr; }
  virtual void shift() {}
  virtual const char *className() const = 0;
  // A pending Ctrl-C met before a command: -1 ends this loop, and every
  // enclosing one meets it in turn; the interactive shell takes it instead.
  virtual int interrupted() { return -1; }

  // 0, -1 when refused or ended by the nesting limit, -2 when stopped by
  // Ctrl-C.
  int mainloop();
  // Appends the next command to cmd: 0, or negative at the end of input.
  int readcommand(ZuString &cmd);
  // Each returns -1 to ask the shell to end its loop, else 0.
  int interpret(const CommandText &cmd);
  int interpret1(const CommandText &cmd);
  int interpret2(const CommandText &line);
  // interpret1's first half: drive letters and labels are handled here (0);
  // otherwise the line with background start, pipeline segments, aliases and
  // associations applied is appended to rebuilt (1).
  int rebuild(const CommandText &piece, CommandText &rebuilt);

  Writer *out() const { return out_; }
  Writer *err() const { return err_; }
  Reader *in() const { return in_; }
  void setOut(Writer *w);   // deletes the current writer, takes w
  void setErr(Writer *w);
  void setIn(Reader *r);
  // The writer slots, for writers that forward to whatever a slot holds.
  Writer **outSlot() { return &out_; }
  Writer **errSlot() { return &err_; }
  // New writers and a reader on the standard handles.
  void resetStreams();
  // Every command has a result, 0 when it succeeded, which "&&" and "||"
  // read; the exit status is what "if errorlevel" reads. A program sets both
  // to its status. A built-in starts as a success and reports a failure,
  // after its error message, with fail(), which sets both to 1; a built-in
  // that succeeds leaves the exit status as it was.
  int result() const { return lastResult; }
  void fail() { lastResult = exitCode = 1; }
  int exitStatus() const { return exitCode; }
  // The status as the exit code tovdos ends with: one that is no exit code
  // (-1, of a program that could not run) counts as 1.
  int processExitCode() const { return exitCode < 0 || exitCode > 255 ? 1 : exitCode; }
  void setExitStatus(int s) { lastResult = exitCode = s; }
  // Runs nested's loop as this shell's command: it starts from this shell's
  // status and leaves its own behind, and its output and error output, of
  // built-ins and programs alike, go where this shell's writers go. 0; -1
  // when the nesting limit refused or ended it (the command failed); 1 when a
  // goto left it (a loop stops repeating it).
  int runNested(TovdosShell &nested);
  // The same for a loop body: nested's loop runs again while next() (asked
  // before each run) says so, all runs in one setting of the streams; a
  // goto that left the body ends the runs.
  int runNested(TovdosShell &nested, const std::function<bool()> &next);
  // goto LABEL: 0 when this shell goes on at the label; -1 when its loop
  // ends, to hand the label to the shell that runs it (a loop or subroutine
  // body, eval) or because it was found nowhere (after the message).
  int jump(const ZuString &label);
  // Runs a line given as text as the command of a one-line if or else: one
  // nesting level. The result of interpret.
  int interpretNested(const CommandText &line);
  TovdosShell *parentShell() const { return parent; }

  // Continuation and block prompts; the top one is what the keyboard shows.
  void pushPrompt(const char *text);
  void popPrompt();
  const ZuString *topPrompt() const;

  // Command-line expansion (exec/shell4.cpp): 0, or -1 after a message.
  // input: the command reads standard input, which "<" then names (else
  // "<" is text); it receives the file to read, a here-document's too.
  // The values stay data in out (a subroutine's arguments); the built-ins
  // take the bytes.
  int explode4internal(const CommandText &args, CommandText &out, ZuString *input = nullptr);
  int explode4internal(const CommandText &args, ZuString &out, ZuString *input = nullptr);
  int explode4external(const CommandText &line, CommandText &out);
  // 0, or -1 after a message when no temporary file could be made (the
  // document is read and dropped).
  int doHereDocument(const char *&p, CommandText &out, char mark);
  // The document at p ("<<" or "<=" and its terminator) read into a new
  // hereDocFile: 0, or -1 after a message.
  int readHereDocument(const char *&p);

  // Words and quoting (shell/words.cpp).
  static void enquote(const char *s, ZuString &out);
  static void dequote(const char *s, ZuString &out);
  static void dequote(ZuString &s);
  static int readWord(const char *&p, ZuString &word);
  static int skipSpc(const char *&p);
  static void readNextWord(const char *&p, ZuString &word);

  // Built-in name (and "__name__") to handler; the program fills it before
  // the first shell runs (registerBuiltins).
  static ZuHash command;

  ZuString hereDocFile;   // here-document file of the running command
  ZuVector nesting;       // prompt stack (ZuString)

 protected:
  ZuString pendingLine;   // text read but not yet handed out as commands

 private:
  int substituteLine();
  int callSub(BufferedShell &sub, const ZuString &word, const CommandText &args);
  void rebuildSegment(const CommandText &segment, CommandText &out);
  bool associate(const ZuString &word, const ZuString &key, const CommandText &args, CommandText &out);
  void removeHereDocument();

  Writer *out_;
  Writer *err_;
  Reader *in_;
  TovdosShell *runBy = nullptr;   // the shell whose command runs this one's loop
  ZuString passedLabel;           // a goto's label, handed on to runBy
  bool endLoop = false;           // a goto found no label: the script ends
  int exitCode = 0;
  int lastResult = 0;
  TovdosShell *parent;
};

// Alias name (lower case) -> ZuString text.
extern ZuHash aliases;
// Subroutine name (lower case) -> BufferedShell.
extern ZuHash functions;

// "$" macros of an alias text: argv holds the command word and the words of
// args (quotes kept); the substituted text is appended to out.
void expandAliasMacros(const ZuString &text, const ZuVector &argv, const ZuString &args, ZuString &out);
// The same for words and arguments that may hold data: it stays data.
void expandAliasMacros(const ZuString &text, const std::vector<CommandText> &argv, const CommandText &args,
                       CommandText &out);
// args rewritten in DOS style ("-x" -> "/x", "/" -> "\"), appended to out.
void dosStyleArgs(const ZuString &args, ZuString &out);
void dosStyleArgs(const CommandText &args, CommandText &out);


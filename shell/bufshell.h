// A shell whose input is an in-memory statement list: the bodies of
// subroutines and foreach loops.
#pragma once

#include <memory>

#include "shell/shell.h"

// A statement that holds data (a body defined by a one-line if): its bytes,
// and where its values are.
class DataStatement : public ZuString {
 public:
  explicit DataStatement(const CommandText &text) : ZuString(text.bytes()), spans(text.spans()) {}
  CommandText::Spans spans;
};

class BufferedShell : public TovdosShell {
 public:
  BufferedShell() : TovdosShell(nullptr) {}
  ~BufferedShell() override;

  int readline(ZuString &line) override;
  bool readDataStatement(CommandText &statement) override;
  bool operator!() const override { return cursor >= statements.size(); }
  int argc() const override;
  const ZuString *argv(int n) const override;
  // A subroutine's run jumps to a label of its own body; a loop body has none.
  int goLabel(ZuString &name) override;
  const char *className() const override { return "BufferedShell"; }

  int size() const { return statements.size(); }
  const ZuString &statement(int i) const { return *statements.str(i); }
  void append(ZuString *s) { statements.append(s); }
  // A statement with its spans (plain when it holds no data); one that
  // holds data is cut into its commands here, at typed separators.
  void append(const CommandText &s);
  void rewind() { cursor = 0; }
  // Deletes the old argument vector, takes v, rewinds.
  void setArgv(ZuVector *v);
  // Runs the body as a subroutine called by caller with the arguments v
  // (taken). A call from within the body itself (a recursion) sets the
  // calling run aside, its position, arguments and pending text, and that
  // run goes on after the call. The result of runNested.
  int call(TovdosShell &caller, ZuVector *v);
  // Takes over the statements of from (which is left empty) in place of its
  // own, for a redefinition while this body may be running; a run of the old
  // body ends at its next read.
  void replaceBody(BufferedShell &from);

 private:
  ZuVector statements;
  ZuVector *args = nullptr;
  int cursor = 0;
  int version = 0;   // counts replaceBody
  bool subroutine = false;   // running as a call
};

// Reads a body through shell.readcommand until the closing word (or brace):
// 0, or TovdosShell::ABANDONED when the user gave it up (it must not run).
int readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
               const char *close);
// The line closes a brace block: it ends with "}" and holds more "}" than "{".
bool closesBrace(const ZuString &line);

// Stores body as the subroutine name (lower case). A body of that name that
// exists already keeps its object and takes the new statements, because it
// may be the one running this very definition.
void defineSub(const ZuString &name, std::unique_ptr<BufferedShell> body);
// For a command line whose first word ends with "{": defines a subroutine,
// reading the rest of the body when the line does not close it.
int sub_brace_start(TovdosShell &shell, const ZuString &first, const CommandText &rest);

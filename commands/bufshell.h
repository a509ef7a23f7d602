// A shell whose input is an in-memory statement list: the bodies of
// subroutines and foreach loops.
#pragma once

#include "shell/shell.h"

class BufferedShell : public TovdosShell {
 public:
  BufferedShell() : TovdosShell(nullptr) {}
  ~BufferedShell() override;

  int readline(ZuString &line) override;
  bool operator!() const override { return cursor >= statements.size(); }
  int argc() const override;
  const ZuString *argv(int n) const override;
  const char *className() const override { return "BufferedShell"; }

  int size() const { return statements.size(); }
  const ZuString &statement(int i) const { return *statements.str(i); }
  void append(ZuString *s) { statements.append(s); }
  void rewind() { cursor = 0; }
  // Deletes the old argument vector, takes v, rewinds.
  void setArgv(ZuVector *v);
  // Takes over the statements of from (which is left empty) in place of its
  // own, for a redefinition while this body may be running; a run of the old
  // body ends at its next read.
  void replaceBody(BufferedShell &from);
  // The current run ended without reaching the end of the statements (exit).
  void endRun();

 private:
  ZuVector statements;
  ZuVector *args = nullptr;
  int cursor = 0;
  // Guard for calls that the loop limit refuses (see setArgv).
  int startsSinceEnd = 0;
  bool readSinceStart = false;
};

// Reads a body through shell.readcommand until the closing word (or brace).
void readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
               const char *close);
// The line closes a brace block: it ends with "}" and holds more "}" than "{".
bool closesBrace(const ZuString &line);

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

 private:
  ZuVector statements;
  ZuVector *args = nullptr;
  int cursor = 0;
};

// Reads a body through shell.readcommand until the closing word (or brace).
void readBlock(TovdosShell &shell, BufferedShell &body, const char *prompt, const char *open,
               const char *close);

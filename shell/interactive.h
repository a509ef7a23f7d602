// The shell at the keyboard, and the interactive half of the program.
#pragma once

#include "editor/dosshell.h"
#include "shell/shell.h"

class InteractiveShell : public TovdosShell {
 public:
  InteractiveShell();
  ~InteractiveShell() override;

  int readline(ZuString &line) override;
  History *getHistoryObject() override;
  bool operator!() const override { return false; }
  const char *className() const override { return "ishell"; }

  DosShell editor;
};

// Builds the interactive shell, loads the history named by "savehist", runs
// the loop until exit or end of input, saves the history, says good bye.
// Returns the program's exit status (0).
int runInteractive();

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
  bool reading = false;   // inside the editor: its last history entry is the line being typed
};

// Loads the lines of the named file into history: 0, or -1 after the
// system's message for the name on conErr.
int loadHistory(History &history, const char *name);
// Writes the newest `keep` entries (all when keep is 0), oldest first, one a
// line, through a new file renamed over the old one: 0, or -1 with the old
// file left as it was. Entries from `count` on are left out (-1: none).
int saveHistory(const History &history, const char *name, int keep, int count = -1);

// Builds the interactive shell, loads the history named by "savehist", runs
// the loop until exit or end of input, saves the history, says good bye.
// Returns the shell's final exit status (1 for one that is no exit code).
int runInteractive();

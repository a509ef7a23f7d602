// The shell at the keyboard, and the interactive half of the program.
#pragma once

#include "shell/dosshell.h"
#include "shell/shell.h"

class InteractiveShell : public TovdosShell {
 public:
  InteractiveShell();
  ~InteractiveShell() override;

  int readline(ZuString &line) override;
  History *getHistoryObject() override;
  bool operator!() const override { return false; }
  const char *className() const override { return "ishell"; }
  // Drops the rest of the line and says so; the prompt comes back.
  int interrupted() override;

  DosShell editor;
  bool reading = false;
  long linesRead = 0;     // lines the editor gave, for "exit twice in a row"
  bool endOfInput = false;  // the last read gave none (bye, Ctrl-D, the end)   // inside the editor: its last history entry is the line being typed
  ZuString refusedHistory;  // the history file refused at the start (not a regular file)
};

// Loads the lines of the named file into history: 0 (also when there is no
// such file yet), or -1 after the system's message for the name on conErr,
// or host::NOT_REGULAR after a message (a directory, FIFO or device).
int loadHistory(History &history, const char *name);
// Adds the entries after history.fileMark() to what the file holds now, one
// a line, and keeps its newest `keep` lines (all when keep is 0), under a
// lock so that shells ending together lose nothing. Entries from `count` on
// are left out (-1: none). 0 (the mark moves to the last entry saved), -1
// with errno and the file as it was, or host::NOT_REGULAR.
int saveHistory(History &history, const char *name, int keep, int count = -1);

// Builds the interactive shell, loads the history named by "savehist", runs
// the loop until exit or end of input, saves the history, says good bye.
// Returns the shell's final exit status (1 for one that is no exit code).
int runInteractive();

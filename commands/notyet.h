// Placeholder for handlers whose commands are still being written.
#pragma once

#include "foundation/writer.h"
#include "shell/shell.h"

inline int notYet(TovdosShell &shell, const char *name) {
  *shell.err() << name << ": not built yet.\n";
  return 0;
}

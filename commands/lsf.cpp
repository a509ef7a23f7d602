#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_ls(TovdosShell &shell, const ZuString &) { return notYet(shell, "ls"); }

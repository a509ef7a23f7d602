#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_open(TovdosShell &shell, const ZuString &) { return notYet(shell, "open"); }

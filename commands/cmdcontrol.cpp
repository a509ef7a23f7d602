#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_if(TovdosShell &shell, const ZuString &) { return notYet(shell, "if"); }
int cmd_else(TovdosShell &shell, const ZuString &) { return notYet(shell, "else"); }
int cmd_endif(TovdosShell &shell, const ZuString &) { return notYet(shell, "endif"); }
int cmd_exit(TovdosShell &shell, const ZuString &) { return notYet(shell, "exit"); }
int cmd_source(TovdosShell &shell, const ZuString &) { return notYet(shell, "source"); }
int cmd_goto(TovdosShell &shell, const ZuString &) { return notYet(shell, "goto"); }
int cmd_shift(TovdosShell &shell, const ZuString &) { return notYet(shell, "shift"); }

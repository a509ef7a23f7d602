#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_echoOut(TovdosShell &shell, const ZuString &) { return notYet(shell, "echoOut"); }
int cmd_echoErr(TovdosShell &shell, const ZuString &) { return notYet(shell, "echoErr"); }
int cmd_xptest(TovdosShell &shell, const ZuString &) { return notYet(shell, "xptest"); }

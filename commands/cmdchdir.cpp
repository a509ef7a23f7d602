#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_chdir(TovdosShell &shell, const ZuString &) { return notYet(shell, "chdir"); }
int cmd_pushd(TovdosShell &shell, const ZuString &) { return notYet(shell, "pushd"); }
int cmd_popd(TovdosShell &shell, const ZuString &) { return notYet(shell, "popd"); }
int cmd_dirs(TovdosShell &shell, const ZuString &) { return notYet(shell, "dirs"); }
int cmd_pwd(TovdosShell &shell, const ZuString &) { return notYet(shell, "pwd"); }

#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_alias(TovdosShell &shell, const ZuString &) { return notYet(shell, "alias"); }
int cmd_unalias(TovdosShell &shell, const ZuString &) { return notYet(shell, "unalias"); }
int cmd_suffix(TovdosShell &shell, const ZuString &) { return notYet(shell, "suffix"); }
int cmd_unsuffix(TovdosShell &shell, const ZuString &) { return notYet(shell, "unsuffix"); }
int cmd_option(TovdosShell &shell, const ZuString &) { return notYet(shell, "option"); }
int cmd_unoption(TovdosShell &shell, const ZuString &) { return notYet(shell, "unoption"); }
int cmd_folder(TovdosShell &shell, const ZuString &) { return notYet(shell, "folder"); }
int cmd_set(TovdosShell &shell, const ZuString &) { return notYet(shell, "set"); }
int cmd_bindkey(TovdosShell &shell, const ZuString &) { return notYet(shell, "bindkey"); }
int cmd_history(TovdosShell &shell, const ZuString &) { return notYet(shell, "history"); }

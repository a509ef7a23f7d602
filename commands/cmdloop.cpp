#include "commands/bufshell.h"
#include "commands/commands.h"
#include "commands/notyet.h"

int cmd_foreach(TovdosShell &shell, const ZuString &) { return notYet(shell, "foreach"); }
int cmd_sub(TovdosShell &shell, const ZuString &) { return notYet(shell, "sub"); }
int sub_brace_start(TovdosShell &shell, const ZuString &, const ZuString &) { return notYet(shell, "sub"); }

BufferedShell::~BufferedShell() { delete args; }
int BufferedShell::readline(ZuString &) { return -1; }
int BufferedShell::argc() const { return 0; }
const ZuString *BufferedShell::argv(int) const { return nullptr; }
void BufferedShell::setArgv(ZuVector *v) { delete args; args = v; cursor = 0; }
void readBlock(TovdosShell &, BufferedShell &, const char *, const char *, const char *) {}

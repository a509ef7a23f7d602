#include "exec/backquote.h"

int captureBackquote(const char *&, ZuString &, int, TovdosShell &) { return 0; }
void brace_expand(ZuString &) {}
int strfork(const char *word, ZuString &out) { out = word; return 0; }

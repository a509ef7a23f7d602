#include "exec/shell4.h"
#include "shell/shell.h"

int TovdosShell::explode4internal(const ZuString &args, ZuString &out) { out = args; return 0; }
int TovdosShell::explode4external(const ZuString &line, ZuString &out) { out = line; return 0; }
void TovdosShell::doHereDocument(const char *&, ZuString &, char) {}
int isFolder(const char *, int, int) { return 0; }
void expandFolder(const char *&p, int n, ZuString &out) { out.append(p, n); p += n; }
Writer *openRedirectFile(const char *&) { return nullptr; }

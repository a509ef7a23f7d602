#include "exec/mysystem.h"

int mySystem(const char *cmd) {
  if (!*cmd) return 0;
  conErr << "Bad command or file name.\n";
  return -1;
}
int runStage(const char *, int) { return -1; }
void splitStages(const char *, ZuVector &) {}
int spawnWords(ZuVector &, int) { return -1; }
void redirectOut(const char *&, Redirect &) {}
void redirectHandle(const char *&, Redirect &) {}

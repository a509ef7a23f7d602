#include "shell/interactive.h"

#include "foundation/writer.h"

int runInteractive() {
  conErr << "tovdos: the interactive shell is not built yet.\n";
  return 0;
}

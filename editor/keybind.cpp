#include "editor/keybind.h"

int GetLine::bindkey(const char *, const char *) { return -1; }

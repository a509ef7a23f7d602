// The settings commands' shared routine and the list arithmetic of "set".
#pragma once

#include "foundation/zuhash.h"
#include "foundation/zustring.h"

class TovdosShell;

// alias, suffix, option and folder: list, show, store, "+NAME" and "-NAME".
int cmd_setter(TovdosShell &shell, ZuHash &table, const ZuString &args);

// Lists of ";"-separated elements (a ";" inside double quotes does not
// separate; quotes are removed from each element; empty ones are skipped).
// The elements of add, then those of current, each only at its first place
// (ASCII case ignored), joined with ";" and appended to out.
void listPrepend(const ZuString &add, const char *current, ZuString &out);
// The elements of current without the first match of each element of drop.
void listRemove(const ZuString &drop, const char *current, ZuString &out);

// Key name (upper case) -> function name (lower case), every binding made
// with bindkey since start-up.
ZuHash &keyBindings();

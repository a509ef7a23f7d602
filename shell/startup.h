// Start-up scripts: the places searched, the rule every one must pass there,
// and the files the user trusts in directories that are not their own.
#pragma once

#include "foundation/zustring.h"
#include "io/writer.h"

class ScriptShell;

// The trust file, $XDG_STATE_HOME/tovdos/trust (~/.local/state/tovdos/trust
// without it), in DOS form; empty when neither that nor HOME is set.
ZuString trustFileName();
// trust FILE: FILE with its present content runs as a start-up script from
// now on. trust -r FILE: no longer. 0, or -1 after a message on err.
int trustFile(const ZuString &file, Writer &err);
int untrustFile(const ZuString &file, Writer &err);
// Each trusted file, one per line, marked when it changed, went or is refused.
void listTrusted(Writer &out);

// The first start-up script by name (_tovmel, _tovrin2, _tov), then by
// place: the current directory (a file trusted there, unless it is the home
// directory), the home directory, $XDG_CONFIG_HOME/tovdos, the root of the
// current drive and the program's directory. A file refused gives one line
// on err and the search goes on. True with the script open in script and its
// name in name.
bool findStartScript(ScriptShell &script, ZuString &name, Writer &err);
// The login script _tovlogin: the home directory, then $XDG_CONFIG_HOME/tovdos.
bool findLoginScript(ScriptShell &script, ZuString &name, Writer &err);

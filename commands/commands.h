// The handlers of the built-in commands. Each takes the running shell and the
// expanded argument text; 0 lets the shell go on, any other value ends the
// loop of the shell that ran the command.
#pragma once

#include "foundation/commandtext.h"
#include "foundation/zustring.h"

class TovdosShell;

// Fills the shell's command table with the handlers below; the program
// calls it once before the first shell runs (a second call does nothing).
void registerBuiltins();

// Directory commands (cmdchdir.cpp).
int cmd_chdir(TovdosShell &shell, const ZuString &args);
int cmd_pushd(TovdosShell &shell, const ZuString &args);
int cmd_popd(TovdosShell &shell, const ZuString &args);
int cmd_dirs(TovdosShell &shell, const ZuString &args);
int cmd_pwd(TovdosShell &shell, const ZuString &args);

// Settings commands (cmdsettings.cpp).
int cmd_alias(TovdosShell &shell, const ZuString &args);
int cmd_unalias(TovdosShell &shell, const ZuString &args);
int cmd_suffix(TovdosShell &shell, const ZuString &args);
int cmd_unsuffix(TovdosShell &shell, const ZuString &args);
int cmd_option(TovdosShell &shell, const ZuString &args);
int cmd_unoption(TovdosShell &shell, const ZuString &args);
int cmd_folder(TovdosShell &shell, const ZuString &args);
int cmd_set(TovdosShell &shell, const ZuString &args);
int cmd_unset(TovdosShell &shell, const ZuString &args);
int cmd_export(TovdosShell &shell, const ZuString &args);
int cmd_umask(TovdosShell &shell, const ZuString &args);
int cmd_trust(TovdosShell &shell, const ZuString &args);
int cmd_bindkey(TovdosShell &shell, const ZuString &args);
int cmd_history(TovdosShell &shell, const ZuString &args);

// Conditionals and script control (cmdcontrol.cpp).
// The arguments as written, their values still data.
int cmd_if(TovdosShell &shell, const CommandText &args);
int cmd_else(TovdosShell &shell, const CommandText &args);
int cmd_endif(TovdosShell &shell, const ZuString &args);
int cmd_exit(TovdosShell &shell, const ZuString &args);
int cmd_source(TovdosShell &shell, const ZuString &args);
int cmd_eval(TovdosShell &shell, const ZuString &args);
int cmd_goto(TovdosShell &shell, const ZuString &args);
int cmd_shift(TovdosShell &shell, const ZuString &args);

// Loops and subroutines (cmdloop.cpp).
int cmd_foreach(TovdosShell &shell, const ZuString &args);
int cmd_sub(TovdosShell &shell, const ZuString &args);

// Directory listing (lsf.cpp).
int cmd_ls(TovdosShell &shell, const ZuString &args);

// Open, print and test commands (cmdopen.cpp, cmdprint.cpp).
int cmd_open(TovdosShell &shell, const ZuString &args);
int cmd_echoOut(TovdosShell &shell, const ZuString &args);
int cmd_echoErr(TovdosShell &shell, const ZuString &args);
int cmd_xptest(TovdosShell &shell, const ZuString &args);

// Job control (cmdjobs.cpp).
int cmd_jobs(TovdosShell &shell, const ZuString &args);
int cmd_fg(TovdosShell &shell, const ZuString &args);
int cmd_bg(TovdosShell &shell, const ZuString &args);
// kill with a job (%N) among its words; in the table only as __kill__,
// since kill without a job is the program.
int cmd_kill(TovdosShell &shell, const ZuString &args);

// Built-in help (cmdhelp.cpp); hasHelpEntry tells whether NAME has a summary.
int cmd_help(TovdosShell &shell, const ZuString &args);
bool hasHelpEntry(const char *name);

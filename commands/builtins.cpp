// The command table: each built-in under its name and its "__name__" form,
// which an alias of the same name cannot hide.
#include <initializer_list>

#include "commands/commands.h"
#include "shell/shell.h"

namespace {

// if and else read their arguments with the origins of their text (their
// textHandler); these take plain text as typed.
int ifPlain(TovdosShell &shell, const ZuString &args) { return cmd_if(shell, CommandText(args)); }
int elsePlain(TovdosShell &shell, const ZuString &args) { return cmd_else(shell, CommandText(args)); }

struct CommandRow {
  const char *name;
  TovdosHandler handler;
};

const CommandRow commandRows[] = {
    {"alias", cmd_alias},     {"bindkey", cmd_bindkey},   {"cd", cmd_chdir},
    {"dirs", cmd_dirs},       {"else", elsePlain},         {"endif", cmd_endif},
    {"eval", cmd_eval},       {"exit", cmd_exit},         {"folder", cmd_folder},
    {"foreach", cmd_foreach}, {"goto", cmd_goto},         {"help", cmd_help},
    {"history", cmd_history},
    {"if", ifPlain},           {"list", cmd_ls},           {"ls", cmd_ls},
    {"open", cmd_open},       {"option", cmd_option},     {"popd", cmd_popd},
    {"print", cmd_echoOut},   {"printerr", cmd_echoErr},  {"pushd", cmd_pushd},
    {"pwd", cmd_pwd},         {"set", cmd_set},           {"shift", cmd_shift},
    {"source", cmd_source},   {"sub", cmd_sub},           {"suffix", cmd_suffix},
    {"unalias", cmd_unalias}, {"unoption", cmd_unoption}, {"unsuffix", cmd_unsuffix},
    {"xptest", cmd_xptest},   {"export", cmd_export},     {"unset", cmd_unset},
    {"umask", cmd_umask},     {".", cmd_source},          {"trust", cmd_trust},
    {"jobs", cmd_jobs},       {"fg", cmd_fg},             {"bg", cmd_bg},
    {"__kill__", cmd_kill},
};

}  // namespace

void registerBuiltins() {
  static bool empty = true;
  if (!empty) return;
  empty = false;
  for (const CommandRow &row : commandRows) {
    ZuString name(row.name);
    name.downcase();
    TovdosShell::command.put(name, new TovdosCommand(row.handler));
    ZuString wrapped("__");
    wrapped << name << "__";
    TovdosShell::command.put(wrapped, new TovdosCommand(row.handler));
  }
  for (const char *name : {"if", "__if__"})
    static_cast<TovdosCommand *>(TovdosShell::command.get(name))->textHandler = cmd_if;
  for (const char *name : {"else", "__else__"})
    static_cast<TovdosCommand *>(TovdosShell::command.get(name))->textHandler = cmd_else;
  for (const char *name : {"eval", "__eval__", "source", "__source__", "foreach", "__foreach__"})
    static_cast<TovdosCommand *>(TovdosShell::command.get(name))->readsInput = true;
}

// The command table: each built-in under its name and its "__name__" form,
// which an alias of the same name cannot hide.
#include <initializer_list>

#include "commands/commands.h"
#include "shell/shell.h"

namespace {

// A command with a text handler (if, else) reads its arguments with the
// origins of their text, and only through it.
struct CommandRow {
  const char *name;
  TovdosHandler handler;
  TovdosTextHandler textHandler = nullptr;
};

const CommandRow commandRows[] = {
    {"alias", cmd_alias},     {"bindkey", cmd_bindkey},   {"cd", cmd_chdir},
    {"dirs", cmd_dirs},       {"else", nullptr, cmd_else}, {"endif", cmd_endif},
    {"eval", cmd_eval},       {"exit", cmd_exit},         {"folder", cmd_folder},
    {"foreach", cmd_foreach}, {"goto", cmd_goto},         {"help", cmd_help},
    {"history", cmd_history},
    {"if", nullptr, cmd_if},  {"list", cmd_ls},           {"ls", cmd_ls},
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
    ZuString wrapped("__");
    wrapped << name << "__";
    for (const ZuString *key : {&name, &wrapped}) {
      auto *entry = new TovdosCommand(row.handler);
      entry->textHandler = row.textHandler;
      TovdosShell::command.put(*key, entry);
    }
  }
  for (const char *name : {"eval", "__eval__", "source", "__source__", "foreach", "__foreach__"})
    static_cast<TovdosCommand *>(TovdosShell::command.get(name))->readsInput = true;
}

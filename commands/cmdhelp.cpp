// help: a one-line summary of every built-in command and block word, those
// a pattern matches, or the usage of one.
#include "commands/commands.h"
#include "io/writer.h"
#include "shell/shell.h"

namespace {

// One row of the help table. The three pointers refer to string literals, so a row owns nothing
// and a pointer to it stays good for the whole run.
struct HelpEntry {
  // ASCII and at most 8 characters in the table; writeSummary pads names to 10 columns, so a name
  // of 10 or more would run straight into its summary.
  const char *name;
  // One line without a newline: both writeSummary and cmd_help add their own, after putting the
  // name in front in different ways.
  const char *summary;
  // Whole lines, the last one ended by a newline too, because cmd_help writes the text as it is
  // and adds nothing after it.
  const char *usage;  // lines after the summary in "help NAME"
};

// In the order "help" lists them: by name. The words that close or go on with
// a block, and "start", are here too: users look them up like commands.
const HelpEntry helpEntries[] = {
    {".", "the same as source", ". FILE [ARG...]     run FILE (see help source)\n"},
    {"alias", "show, define or remove aliases",
     "alias               list every alias\n"
     "alias NAME          show one\n"
     "alias NAME TEXT     define NAME; in TEXT, $1..$9 and $* are the words after it,\n"
     "                    $@ the same with -x and / turned into DOS style\n"
     "alias NAME=TEXT     the same (quotes around TEXT removed)\n"
     "alias -NAME         remove NAME (as unalias NAME)\n"},
    {"bg", "let a stopped job run on in the background",
     "bg [N]              continue job N (%N, %+, %-; else the current one) in the background\n"
     "(at a terminal; Ctrl-Z stops the program that runs, jobs lists the jobs)\n"},
    {"bindkey", "bind a key to an editing function",
     "bindkey                      list the bindings made so far\n"
     "bindkey KEY FUNCTION...      bind KEY (CTRL_A, ALT_X, UP, F5, ... or a code) to FUNCTION\n"
     "functions, among them:       history-search-backward (CTRL_R), history-search-forward\n"
     "                             (CTRL_S), insert-last-word (ALT_PERIOD), complete-or-list,\n"
     "                             kill-line, yank; the guide lists them all\n"},
    {"cd", "change the current directory",
     "cd                  go to the home directory\n"
     "cd DIR              go to DIR (~, ~NAME, ..., drive letters work)\n"
     "cd -                go back to the previous directory\n"
     "cd --basedir PATH   go to PATH, or to the directory that holds the file PATH\n"},
    {"dirs", "show the current directory and the directory stack",
     "dirs                the current directory, then the stack from the top\n"},
    {"else", "begin the else-part of an if ... then block",
     "if COND then / ... / else [COMMAND] / ... / endif\n"},
    {"end", "end a foreach block", "foreach VAR VALUE... / LINES / end\n"},
    {"endif", "end an if ... then block", "if COND then / ... / endif\n"},
    {"endsub", "end a sub block", "sub NAME / LINES / endsub\n"},
    {"eval", "run text as a command line", "eval LINE           expand and run LINE again\n"},
    {"exit", "end the shell, the script or the subroutine",
     "exit                end, keeping the exit status\n"
     "exit N              end with the exit status N\n"},
    {"export", "set environment variables, as set does",
     "export              list the environment\n"
     "export NAME=VALUE...   set each NAME (quotes around VALUE removed)\n"},
    {"fg", "bring a job to the foreground",
     "fg [N]              continue job N (%N, %+, %-; else the current one) and wait for it;\n"
     "                    its status becomes the status, for errorlevel, && and ||\n"},
    {"folder", "show, define or remove folder abbreviations (~NAME)",
     "folder              list every folder\n"
     "folder NAME DIR     let ~NAME stand for DIR\n"
     "folder -NAME        remove NAME\n"},
    {"foreach", "run lines once for each value",
     "foreach VAR VALUE... / LINES / end\n"
     "foreach VAR (VALUE...) / LINES / end\n"
     "                    wildcards in a value give one pass per matching name;\n"
     "                    %VAR% is the value in LINES\n"},
    {"goto", "jump to a label of the script", "goto LABEL          go on after the line :LABEL\n"},
    {"help", "list the built-in commands, or show how to use one",
     "help                every built-in command with a summary\n"
     "help NAME           the usage of NAME\n"
     "help PATTERN        the summaries of the names PATTERN matches (* and ?)\n"
     "help __NAME__       the usage of NAME\n"},
    {"history", "list the last command lines", "history [COUNT]     the last COUNT lines (10)\n"},
    {"if", "run a command when a condition holds",
     "if [not] COND COMMAND\n"
     "if [not] COND then [COMMAND] / ... / [else ...] / endif\n"
     "COND: exist NAME | errorlevel N | A==B | A = B | A != B |\n"
     "      A -eq B | A -ne B | A -lt B | A -gt B | A -le B | A -ge B\n"},
    {"jobs", "list the stopped and background jobs",
     "jobs                [N]+ Running, Stopped, Done or Exit S, then the command line\n"
     "jobs -l             the same with the process ids\n"
     "+ marks the current job (for fg and bg without N), - the one before it\n"},
    {"kill", "send a signal to a job",
     "kill [-SIGNAL] %N...   SIGNAL (TERM; HUP, INT, KILL, CONT, ... or a number) to job N\n"
     "(a kill line without %N runs the program kill)\n"},
    {"list", "list files (the same as ls)", "list [OPTION...] [NAME...]   see help ls\n"},
    {"ls", "list files and directories",
     "ls [OPTION...] [NAME...]\n"
     "  -l   long format: mode, size, time    -a   names beginning with . too\n"
     "  -1   one name per line                -C   columns wherever the output goes\n"
     "  -R   subdirectories too               -r   reverse the order\n"
     "  -t   newest first                     -S   largest first\n"
     "Columns and colours (from LS_COLORS) on a terminal, one name per line elsewhere.\n"},
    {"open", "open files or folders on the desktop",
     "open [-e|-o|-p|+VIEW] [NAME...]   NAME with the program that TOVDOS_OPEN names\n"},
    {"option", "show, set or remove options and variables",
     "option              list every option and variable\n"
     "option NAME         show one\n"
     "option NAME VALUE   set NAME to VALUE (read back as %NAME%)\n"
     "option +NAME        switch the flag NAME on\n"
     "option -NAME        remove NAME (as unoption NAME)\n"},
    {"popd", "leave for the directory on top of the stack",
     "popd                remove the top entry and go there\n"
     "popd +N             go to entry N, counted from the bottom (0), keep the stack\n"},
    {"print", "write text to standard output", "print TEXT\n"},
    {"printerr", "write text to standard error", "printerr TEXT\n"},
    {"pushd", "go to a directory and keep the current one on the stack",
     "pushd DIR           push the current directory, go to DIR\n"
     "pushd               exchange the current directory and the top entry\n"
     "pushd +N            rotate the stack N places and go to the new top\n"
     "pushd -h | -H       with no DIR: -H pushes the current directory and stays\n"},
    {"pwd", "show the current directory", "pwd\n"},
    {"set", "show or change environment variables",
     "set                 list the environment\n"
     "set NAME            show NAME\n"
     "set NAME=VALUE      set NAME (NAME= makes it empty)\n"
     "set NAME+=A;B       put A and B in front of the ;-separated list, once each\n"
     "set NAME-=A         remove A from the list\n"},
    {"shift", "drop the first script argument", "shift               %2 becomes %1, and so on\n"},
    {"source", "run a script in a shell of its own, or load a history file",
     "source FILE [ARG...]   run FILE with %0 = FILE, %1... = ARG\n"
     "source -h FILE         add the lines of FILE to the history\n"},
    {"start", "run a program without waiting for it",
     "start COMMAND       run COMMAND in the background, its input from nul\n"
     "COMMAND &           the same\n"},
    {"sub", "define a subroutine, or list them",
     "sub                 list every subroutine\n"
     "sub NAME / LINES / endsub\n"
     "NAME{ / LINES / }   the same; NAME ARG... then runs LINES with %1... = ARG\n"},
    {"suffix", "show, define or remove commands for file extensions",
     "suffix              list every extension\n"
     "suffix EXT COMMAND  run a file NAME.EXT as COMMAND NAME.EXT\n"
     "suffix -EXT         remove EXT (as unsuffix EXT)\n"},
    {"then", "begin the block of an if", "if COND then / ... / [else ...] / endif\n"},
    {"trust", "let start-up scripts run from a directory that is not your own",
     "trust FILE          run FILE at start-up from now on, while its content stays\n"
     "trust -l            list the trusted files (changed ones marked)\n"
     "trust -r FILE       trust FILE no more\n"},
    {"umask", "show or change the mask of new files' permissions",
     "umask               the mask in octal (0022)\n"
     "umask -S            the permissions it leaves (u=rwx,g=rx,o=rx)\n"
     "umask MASK          set it: octal (022) or symbolic (u=rwx,g=rx,o=)\n"},
    {"unalias", "remove an alias", "unalias NAME\n"},
    {"unoption", "remove an option or variable", "unoption NAME\n"},
    {"unset", "remove environment variables", "unset NAME...\n"},
    {"unsuffix", "remove the command of a file extension", "unsuffix EXT\n"},
    {"xptest", "write text back character by character (a test of the encoding)",
     "xptest TEXT\n"},
};

// Looks the name up from the front of the table, ignoring case, so "help CD" finds cd. The name
// has to match in full, and * or ? mean nothing here. The result points into the table and is not
// to be freed.
const HelpEntry *findHelp(const ZuString &name) {
  for (const HelpEntry &e : helpEntries) {
    if (name.icompare(e.name) == 0) return &e;
  }
  // Null is an ordinary answer: hasHelpEntry turns it into false, and cmd_help into an error
  // message.
  return nullptr;
}

// Folds by character range and so does not depend on the locale: 'C' becomes 'c', while digits,
// punctuation and bytes outside ASCII come back unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// * and ? over ASCII names, case folded.
bool matches(const char *pattern, const char *name) {
  // Pattern and name advance together, one character each per round; only a star breaks this step,
  // and it hands the remainder to a recursive call.
  for (; *pattern; ++pattern, ++name) {
    // A run of stars means the same as one, so it is cut to its last star first; otherwise each
    // extra star would add another level of recursion and repeat the same attempts.
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      // The star takes no characters at first, then one more each round. For "un*" on "unset" the
      // empty remaining pattern is tried against "set", "et", "t" and at last "", which matches.
      for (const char *rest = name;; ++rest) {
        if (matches(pattern + 1, rest)) return true;
        // The end of the name is tested only after the attempt above, so that a star may also
        // stand for nothing: "cd*" matches "cd". This loop leaves only by a return, so a star
        // never reaches the comparison below.
        if (!*rest) return false;
      }
    }
    // The end of the name comes first in the test because ? needs a character to stand for: "c?"
    // matches "cd", but "cd?" does not.
    if (!*name || (*pattern != '?' && lower(*pattern) != lower(*name))) return false;
  }
  // The pattern is used up, so the name must be too: "end" does not match "endif", while "end*"
  // matches end, endif and endsub.
  return !*name;
}

// Used both for the full list and for pattern matches, so the columns line up the same way in
// either.
void writeSummary(Writer &out, const HelpEntry &e) {
  // The padding goes into a string of its own because its length is what tells when to stop: "cd"
  // gets 8 blanks, "printerr" gets 2, and the summary starts in the eleventh column.
  ZuString row(e.name);
  while (row.length() < 10) row << ' ';
  out << row << e.summary << '\n';
}

}  // namespace

// Lets code outside this file ask whether a word has an entry without seeing the table, whose type
// is local here.
bool hasHelpEntry(const char *name) { return findHelp(name) != nullptr; }

// Only the first word of the arguments counts; the others are split off and ignored. An empty name
// lists everything, a name with * or ? goes through matches, and any other is looked up with
// findHelp. Each path returns 0, even after an error: a result of -1 is how cmd_exit ends the
// shell.
int cmd_help(TovdosShell &shell, const ZuString &args) {
  Writer &out = *shell.out();
  ZuString name, rest;
  args.splitTo(name, rest);
  TovdosShell::dequote(name);
  if (name.empty()) {
    out << "Built-in commands and block words (help NAME for one, help PATTERN for some):\n";
    for (const HelpEntry &e : helpEntries) writeSummary(out, e);
    out << "A command word is looked up as an alias, a built-in, a subroutine, a program.\n";
    return 0;
  }
  // Tested before the exact lookup; no name in the table holds either character, so no entry is
  // put out of reach by this.
  if (name.findOf("*?") >= 0) {
    // Remembers whether a row was written, since a pattern without a match is an error and not an
    // empty list.
    bool any = false;
    for (const HelpEntry &e : helpEntries) {
      if (!matches(name.chars(), e.name)) continue;
      writeSummary(out, e);
      any = true;
    }
    if (any) return 0;
    *shell.err() << name << ": no built-in command matches.\n";
    shell.fail();
    return 0;
  }
  // __cd__ reaches the built-in cd even when an alias named cd hides it.
  ZuString lowered(name);
  lowered.downcase();
  // Taken from the name with its underscores: for "__cd__" it is 6, and the cut below keeps 6 - 4
  // = 2 characters from offset 2, "cd".
  const int n = name.length();
  // More than 4 characters leaves at least one between the underscores. Only the front pair is
  // compared; that the word is a built-in in its long form is settled by finding all of it in the
  // command table.
  if (n > 4 && name.startsWith("__") && TovdosShell::command.get(lowered)) {
    const ZuString inner(lowered.chars() + 2, n - 4);
    // Shows the name as it was typed but the inner name in lower case: "help __CD__" begins with
    // "__CD__: cd itself".
    out << name << ": " << inner << " itself, also where an alias named " << inner << " hides it\n";
    // From here on the inner name is looked up like one typed plainly, since the table has no
    // entries with underscores.
    name = inner;
  }
  const HelpEntry *e = findHelp(name);
  // Only the table is asked, so an alias, subroutine or program of the user's own ends up here
  // unless it shares its name with an entry.
  if (!e) {
    *shell.err() << name << ": no such built-in command.\n";
    shell.fail();
    return 0;
  }
  out << e->name << ": " << e->summary << '\n' << e->usage;
  return 0;
}

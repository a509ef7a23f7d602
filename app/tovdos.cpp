// The program entry: options, the start-up script, then the interactive shell.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "foundation/zuhash.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/banner.h"
#include "shell/interactive.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "shell/variants.h"

// The start-up script: set by -r or found by the search.
ZuString rcFileName;

namespace {

// How the shell was asked to run: -i, -s, and -l or a program name that
// starts with "-" (a login shell, as login and sshd start one).
bool forceInteractive = false;
bool commandsFromInput = false;
bool loginShell = false;

void runLoginScript();
int unknownOption(const char *word);

// Option handlers: i stands on the option and is moved past the words it
// consumes. 0 goes on; otherwise the program ends with the result - 1.
typedef int (*OptionHandler)(int argc, char **argv, int &i);

// The program ends with the shell's final exit status (a status that is no
// exit code, as of a program that could not run, counts as 1).
int endWith(const TovdosShell &shell) { return shell.processExitCode() + 1; }

// A mistake in the options: the message, then where to read how they go.
// The program ends with status 1.
int usageError(const char *message) {
  conErr << message << "Try 'tovdos --help'.\n";
  return 2;
}

int optDefine(int, char **argv, int &i) {
  const char *text = argv[i] + 2;
  if (!*text) {
    properties.put("debug", new ZuString(""));
    return 0;
  }
  // Stored under the lower-case name, as option does, for %Name% to find.
  const char *eq = std::strchr(text, '=');
  ZuString name = eq ? ZuString(text, static_cast<int>(eq - text)) : ZuString(text);
  name.downcase();
  ZuCodeset m;
  if (eq && name == "encoding" && ZuEncoding::parse(eq + 1, m) != 0) {
    conErr << "encoding " << (eq + 1) << " was invalid: sjis or utf8.\n";
    return 2;   // an option error
  }
  properties.put(name, new ZuString(eq ? eq + 1 : ""));
  // -Dencoding=utf8 holds for the -e and -f options after it too.
  ZuEncoding::update();
  return 0;
}

int optRcFile(int argc, char **argv, int &i) {
  if (i + 1 >= argc) {
    return usageError("-r : needs a file name.\n");
  }
  const char *file = argv[++i];
  if (host::access(file, 0) != 0) {
    conErr << file << ": no such file.\n";
    return 2;
  }
  rcFileName = file;
  return 0;
}

// -c LINE [NAME [ARG...]]: as -e, with NAME as %0 and the ARGs as %1 ...,
// the way programs run $SHELL -c.
int optCommand(int argc, char **argv, int &i) {
  if (i + 1 >= argc) return usageError("-c needs commandline.\n");
  OneLineShell shell(argv[++i]);
  shell.addArgv(i + 1 < argc ? argv[i + 1] : "tovdos");
  for (int k = i + 2; k < argc; ++k) shell.addArgv(argv[k]);
  i = argc;
  if (loginShell) runLoginScript();
  shell.mainloop();
  return endWith(shell);
}

// -i, -l, -s and -c, also together in one word ("-lc", as in "bash -lc").
int optShellFlags(int argc, char **argv, int &i) {
  const char *word = argv[i];
  bool command = false;
  for (const char *p = word + 1; *p; ++p) {
    switch (*p) {
      case 'i': forceInteractive = true; break;
      case 'l': loginShell = true; break;
      case 's': commandsFromInput = true; break;
      case 'c': command = true; break;
      default: return unknownOption(word);
    }
  }
  return command ? optCommand(argc, argv, i) : 0;
}

int optEval(int argc, char **argv, int &i) {
  if (i + 1 >= argc) {
    return usageError("-e needs commandline.\n");
  }
  OneLineShell shell(argv[++i]);
  shell.mainloop();
  return endWith(shell);
}

// Skips lines up to and including the first that holds "#!" and "tov";
// false when there is none.
bool skipToTovLine(FileReader &reader) {
  ZuString line;
  while (reader.readLine(line) >= 0) {
    if (std::strstr(line.chars(), "#!") && std::strstr(line.chars(), "tov")) return true;
  }
  return false;
}

int optScript(int argc, char **argv, int &i) {
  const bool skip = argv[i][2] == 'x';
  if (i + 1 >= argc) {
    conErr << argv[0];
    return usageError(" -f : no script filename.\n");
  }
  const char *file = argv[++i];
  host::FileStatus st;
  if (host::access(file, 0) != 0) {
    conErr << file << ": no such file or command.\n";
    return 2;
  }
  ScriptShell shell;
  if (host::stat(file, st) != 0 || st.isDir || shell.open(file) != 0) {
    conErr << file << ": can't open.\n";
    return 2;
  }
  for (int k = i; k < argc; ++k) shell.addArgv(argv[k]);
  i = argc;
  if (skip && !skipToTovLine(shell.reader())) return 1;
  shell.mainloop();
  return endWith(shell);
}

// The DOS-style defaults whose command is here: a built-in, or a program
// along PATH. A host program of the alias's own name (rmdir) stays itself,
// with its own options, rather than getting them rewritten into DOS style.
int optAlias(int, char **, int &) {
  static const char *const defaults[][2] = {
      {"ls", "list"},
      {"mv", "move /-Y $@"},
      {"cp", "copy /-Y /B /V $@"},
      {"rmdir", "rmdir $@"},
      {"rm", "del $@"},
  };
  registerBuiltins();
  for (const auto &d : defaults) {
    ZuString text(d[1]), command, rest, path;
    text.splitTo(command, rest);
    const bool here = TovdosShell::command.get(command) != nullptr ||
                      (command != d[0] && which(command.chars(), path) == 0);
    if (here) aliases.put(d[0], new ZuString(text));
  }
  return 0;
}

// Within 80 columns, as --help of any program.
const char usage[] =
    "Usage: tovdos [OPTION...] [ARG...]\n"
    "A DOS-style command shell for Japanese and single-byte text.\n"
    "\n"
    "  -e LINE              run one command line and end\n"
    "  -f SCRIPT [ARG...]   run a script (%0 = SCRIPT, %1... = ARG) and end\n"
    "  -fx SCRIPT [ARG...]  as -f, from the line after the first with \"#!\" and \"tov\"\n"
    "  -c LINE [NAME ARG...]\n"
    "                       as -e, with %0 = NAME, %1... = ARG (as sh -c)\n"
    "  -s [ARG...]          read commands from standard input (%1... = ARG)\n"
    "  -i                   the interactive shell, also with -s and no terminal\n"
    "  -l                   a login shell: the login script (_tovlogin) first\n"
    "  -DNAME[=VALUE]       set an option first (-D alone sets \"debug\")\n"
    "  -r FILE              use FILE as the start-up script\n"
    "  -a                   define the DOS-style aliases whose commands are here\n"
    "                       (ls as list; mv, cp, rm only where move, copy, del are)\n"
    "  -h, --help           show this summary and end\n"
    "      --version        show the name and version and end\n"
    "\n"
    "Without -e, -c or -f: the start-up script (_tovmel, _tovrin2 or _tov), then the\n"
    "interactive shell; other words are the start-up script's %1, %2, ...\n"
    "At the prompt, \"help\" lists the built-in commands; \"man tovdos\" tells more.\n"
    "Report problems to the tovdos issue tracker, with what tovdos --version says.\n";

int optHelp(int, char **, int &) {
  conOut << usage;
  return 1;
}

int unknownOption(const char *word) {
  conErr << "tovdos: " << word;
  return usageError(": unknown option\n");
}

// Long options: only the two every program answers.
int optLong(int, char **argv, int &i) {
  if (std::strcmp(argv[i], "--help") == 0) return optHelp(0, argv, i);
  if (std::strcmp(argv[i], "--version") == 0) {
    conOut << tovdosVersion();
    return 1;
  }
  return unknownOption(argv[i]);
}

// Runs a start-up or login script (open already) with %0 = its name, %1 ...
// = args, Ctrl-C at its default action. A script that ends with exit only
// ends itself.
void runStartScript(ScriptShell &script, ZuString name, const ZuVector *args) {
  name.slash2yen();
  host::interruptDefault();
  script.addArgv(name);
  for (int k = 0; args && k < args->size(); ++k) script.addArgv(*args->str(k));
  script.mainloop();
}

void runLoginScript() {
  ScriptShell script;
  ZuString name;
  if (findLoginScript(script, name, conErr)) runStartScript(script, name, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  host::init();
  registerBuiltins();
  properties.put("tovtype", new ZuString("TOVAS2"));
  ZuEncoding::update();

  if (argv[0] && argv[0][0] == '-') loginShell = true;
  ZuVector scriptArgs;
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    if (word[0] != '-') {
      scriptArgs.append(new ZuString(word));
      continue;
    }
    OptionHandler handler = nullptr;
    switch (word[1]) {
      case 'D': handler = optDefine; break;
      case 'r': handler = optRcFile; break;
      case 'e': handler = optEval; break;
      case 'f': handler = optScript; break;
      case 'a': handler = optAlias; break;
      case 'c':
      case 'i':
      case 'l':
      case 's': handler = optShellFlags; break;
      case 'h': handler = optHelp; break;
      case '-': handler = optLong; break;
      default: break;
    }
    const int r = handler ? handler(argc, argv, i) : unknownOption(word);
    if (r != 0) return r - 1;
  }

  // Commands from a pipe or file: no banner, prompt or start-up script.
  if (commandsFromInput && !forceInteractive && !host::stdinIsTerminal()) {
    if (loginShell) runLoginScript();
    ScriptShell input;
    if (input.openStandardInput() != 0) {
      conErr << "tovdos: can't read standard input.\n";
      return 1;
    }
    input.addArgv(argv[0]);
    for (int k = 0; k < scriptArgs.size(); ++k) input.addArgv(*scriptArgs.str(k));
    input.mainloop();
    return endWith(input) - 1;
  }

  conOut << "\x1b[2J" << tovdosBanner();
  ZuDir::set_default_special_folder();

  if (loginShell) runLoginScript();
  {
    ScriptShell rc;
    if (!rcFileName.empty()) {
      rcFileName.slash2yen();
      rc.open(rcFileName.chars());
      runStartScript(rc, rcFileName, &scriptArgs);
    } else if (findStartScript(rc, rcFileName, conErr)) {
      runStartScript(rc, rcFileName, &scriptArgs);
    }
  }
  host::interruptIgnore();
  return runInteractive();
}

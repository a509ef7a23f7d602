// Re-entry of the interpreter: scripts built from aliases, one-line and block
// ifs, eval, subroutines, foreach and back-quotes that call each other. Each
// input byte picks a token; the tokens of a line are joined with blanks. The
// promises: no crash, no unbounded depth or memory, the nesting levels all
// given back, and the tables left as they were.
//
// Only built-ins and subroutines are meant to run: every other word a token
// can put first is defined as an empty subroutine. A word that still reaches
// the program runner finds no program (no PATH, no command processor), so
// nothing outside is ever started. Loops multiply what they run, as loops
// do, so an input holds at most a few.
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "exec/shell4.h"
#include "foundation/zuhash.h"
#include "fuzz/fuzz.h"
#include "shell/bufshell.h"
#include "shell/shell.h"

namespace {

const char *const tokens[] = {
    "\n",      "x",       "y",      "z",       "alias x",   "alias y",    "alias z",    "if a==a",
    "if not",  "a==b",    "then",   "else",    "endif",     "eval",       "print",      "`x`",
    "`y`",     "x{",      "y{",     "}",       "sub x",     "endsub",     "foreach v (a b)",
    "end",     "%1",      "%v%",    "exit",    "&&",        "||",         ";",          "unalias x",
    "a",       "`print a`", "$1",   "\"",      ">nul",      "2>&1",       "if a==a then",
    "$Qx$Q",   "z{",      "x }",    "sub",     "printerr",  "exit 3",     "if errorlevel 1",
};
constexpr int tokenCount = sizeof tokens / sizeof tokens[0];

// Names that can be defined, and words that can come first on a line.
const char *const names[] = {"x",  "y",     "z",      "a",  "then", "end", "endsub",
                             "v",  "a==b",  "$1",     "\"", "(a",   "b)",  "}",
                             "x{", "y{",    "z{",     "$Qx$Q"};
constexpr int maxLoops = 3;

// Lines: at most this many, of at most this many tokens, so that a body that
// calls another several times stays within a fraction of a second.
constexpr int maxLines = 12;
constexpr int maxTokens = 12;

void clearTables() {
  for (const char *n : names) {
    aliases.remove(n);
    functions.remove(n);
  }
}

}  // namespace

FUZZ_TARGET(recursion) {
  registerBuiltins();   // as main does; the fuzzer has no main of ours
  clearTables();
  for (const char *n : names)
    if (n[std::strlen(n) - 1] != '{') functions.put(n, new BufferedShell);
  const char *oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", "/nonexistent", 1);
  // Back-quote captures go to temporary files, never into the current folder.
  const char *oldTemp = std::getenv("TEMP");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TEMP", "/tmp", 1);
  const bool hadStandalone = properties.get("standalone") != nullptr;
  const bool hadBackquote = properties.get("backquote") != nullptr;
  properties.put("standalone", new ZuString("1"));
  properties.put("backquote", new ZuString(""));

  BufferedShell script;
  std::string line;
  int lines = 0, count = 0, loops = 0;
  for (size_t i = 0; i < size && lines < maxLines; ++i) {
    const char *t = tokens[data[i] % tokenCount];
    if (std::strncmp(t, "foreach", 7) == 0 && ++loops > maxLoops) t = "print";
    if (t[0] == '\n' || count == maxTokens) {
      script.append(new ZuString(line.c_str()));
      line.clear();
      count = 0;
      ++lines;
      if (t[0] == '\n') continue;
    }
    if (!line.empty()) line += ' ';
    line += t;
    ++count;
  }
  if (!line.empty() && lines < maxLines) script.append(new ZuString(line.c_str()));
  script.setArgv(new ZuVector);

  {
    BufferedShell top;
    top.setOut(new NullWriter);
    top.runNested(script);
  }
  // Every level given back: a fresh loop runs.
  BufferedShell probe;
  probe.append(new ZuString("if a==b x"));
  probe.setArgv(new ZuVector);
  FUZZ_CHECK(probe.mainloop() == 0);
  FUZZ_CHECK(!NestingLevel::unwinding());

  clearTables();
  if (!hadStandalone) properties.remove("standalone");
  if (!hadBackquote) properties.remove("backquote");
  if (oldPath) setenv("PATH", savedPath.c_str(), 1);
  else unsetenv("PATH");
  if (oldTemp) setenv("TEMP", savedTemp.c_str(), 1);
  else unsetenv("TEMP");
}

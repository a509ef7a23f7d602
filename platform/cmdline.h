// Inside the host layer: the command lines that processes are started with.
#pragma once

#include <string>
#include <vector>

#include "foundation/commandtext.h"

namespace host {

// The host command line as sh -c gets it: a leading "-" or "+" would be read
// as an option of sh, a blank before it is not.
void shellLine(const CommandText &line, std::string &out);
// A spawn word as the program gets it: the host translation, then the
// double quotes grouped and removed.
std::string runtimeWord(const CommandText &word, bool command);
// Double quotes group and are removed; two in a row inside quotes give one.
std::string unquote(const std::string &host);

}  // namespace host

namespace host {

// The words of a line that holds nothing but plain words for sh: blanks
// between them, no quote, operator, expansion, wildcard or comment. False
// for any other line, and for one without words.
bool plainWords(const std::string &line, std::vector<std::string> &words);
// A host command line that sh would run as one program with these words,
// and the program sh would find: false for anything else (a built-in or
// reserved word of sh, an assignment, a program not found). PATH is searched
// every time, as by a fresh sh. With `check`, also false for a program that
// cannot run; without, the caller learns that when it fails to start.
bool directCommand(const std::string &line, std::vector<std::string> &words, std::string &program, bool check);
// One stage of a line that sh would run as a pipeline of programs: the
// program, or empty for a built-in of sh that only a sh can run.
struct DirectStage {
  std::vector<std::string> words;
  std::string program;
};
// A host command line that sh would run as programs joined by pipes: stages
// that directCommand takes, between bars, and among them plain built-ins
// (printf, echo, test...) that act only on their words and streams. false
// for anything else ("||", an empty stage, a reserved word, a built-in that
// reads or sets the state of sh, no program at all); a line without a bar
// is one stage.
bool directPipeline(const std::string &line, std::vector<DirectStage> &stages);
// The environment sh gives the programs it starts.
std::vector<std::string> shEnvironment();
// The same as execve takes it, made again only when the shell's environment
// or its working directory has changed; valid until the next call.
char *const *shEnvp();
// What sh writes to standard error for a program that ended with `status`
// (a wait status): the signal's name, for one that a signal other than
// SIGINT and SIGPIPE ended, else nothing.
std::string shSignalMessage(int status);

}  // namespace host

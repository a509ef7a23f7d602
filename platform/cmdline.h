// Inside the host layer: the command lines that processes are started with.
#pragma once

#include <string>

namespace host {

// The host command line as sh -c gets it: a leading "-" or "+" would be read
// as an option of sh, a blank before it is not.
void shellLine(const char *line, std::string &out);
// A spawn word as the program gets it: the host translation, then the
// double quotes grouped and removed.
std::string runtimeWord(const char *word, bool command);
// Double quotes group and are removed; two in a row inside quotes give one.
std::string unquote(const std::string &host);

}  // namespace host

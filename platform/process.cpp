// Placeholder: replaced by the real process layer.
#include <csignal>
#include <cstdlib>

#include "platform/host.h"

namespace host {
void hostCommandLine(const char *line, std::string &out) { out = line; }
int system(const char *line) { return std::system(line); }
std::FILE *popen(const char *line, const char *mode) { return ::popen(line, mode); }
int pclose(std::FILE *fp) { return ::pclose(fp); }
int spawnvp(int, const char *, const char *const *) { return -1; }
void reapChildren() {}
void interruptDefault() { std::signal(SIGINT, SIG_DFL); }
void interruptIgnore() { std::signal(SIGINT, SIG_IGN); }
void interruptHandler(void (*fn)(int)) { std::signal(SIGINT, fn); }
std::vector<std::string> childEnvironment() { return {}; }
}  // namespace host

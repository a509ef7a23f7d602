// Placeholder: replaced by the real console layer.
#include <unistd.h>

#include "platform/host.h"

namespace host {
bool stdinIsTerminal() { return ::isatty(0); }
int getkey() {
  unsigned char c;
  return ::read(0, &c, 1) == 1 ? (c == '\n' ? 0x0D : c) : -1;
}
void terminalRestore() {}
void onTerminate(void (*)()) {}
static std::string clip;
static bool clipSet = false;
void clipboardWrite(const char *s, int n) { clip.assign(s, n); clipSet = true; }
bool clipboardRead(std::string &out) { if (clipSet) out = clip; return clipSet; }
}  // namespace host

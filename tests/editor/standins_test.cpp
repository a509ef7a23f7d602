// Weak stand-ins for what other modules of the editor supply (the console's
// clipboard and completion, the shell's word reader), so that the editor's
// tests link before those modules land. The real definitions take over as
// soon as they are linked in; delete each stand-in when its owner lands.
#include <string>

#include "editor/dosshell.h"
#include "editor/getline.h"
#include "shell/shell.h"

namespace {
std::string clip;
}

__attribute__((weak)) void Console::writeClipBoard(const char *s, int n) { clip.assign(s, n); }
__attribute__((weak)) void Console::readClipBoard(ZuString &out) {
  if (!clip.empty()) out.assign(clip.data(), static_cast<int>(clip.size()));
}

__attribute__((weak)) int GetLine::makeCompletionList(const ZuString &, ZuVector &) { return 0; }
__attribute__((weak)) int GetLine::makeTopCompletionList(const ZuString &, ZuVector &) { return 0; }
__attribute__((weak)) GetLine::Status GetLine::complete(int) { return CONTINUE; }
__attribute__((weak)) GetLine::Status GetLine::listing(int) { return CONTINUE; }
__attribute__((weak)) GetLine::Status GetLine::complete_or_listing(int) { return CONTINUE; }
__attribute__((weak)) GetLine::Status GetLine::complete_next(int) { return CONTINUE; }
__attribute__((weak)) GetLine::Status GetLine::complete_prev(int) { return CONTINUE; }

// The word reader without variable references: enough for "!word".
__attribute__((weak)) int TovdosShell::readWord(const char *&p, ZuString &word) {
  word.erase();
  bool quoted = false;
  for (;; ++p) {
    const char c = *p;
    if (c == 0) return -1;
    if (!quoted && isWhite(c)) return 0;
    if (!quoted && (c == '<' || c == '>' || c == '|')) return c;
    if (c == '"') quoted = !quoted;
    else word.append(p, 1);
  }
}

// Weak stand-ins for what the console module supplies to the editor (the
// clipboard and completion), so that the editor's tests link before it
// lands. The real definitions take over as soon as they are linked in;
// delete this file when the console module is on main.
#include <string>

#include "editor/dosshell.h"
#include "editor/getline.h"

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

/*
 * Hands key and clipboard calls straight to the host layer; setting the title does nothing.
 */
#include "editor/console.h"

#include <string>

#include "platform/host.h"

int Console::getkey() { return host::getkey(); }

int Console::pastedByte() { return host::pastedByte(); }

void Console::writeClipBoard(const char *s, int n) { host::clipboardWrite(s, n); }

void Console::readClipBoard(ZuString &out) {
  std::string text;
  // A failed read leaves out as it was.
  if (host::clipboardRead(text)) out.assign(text.data(), static_cast<int>(text.size()));
}

void Console::setConsoleTitle(const char *) {}

// The console services the editor needs beyond its front end: key codes,
// the clipboard, the window title.
#pragma once

#include "foundation/zustring.h"

class Console {
 public:
  static int getkey();
  static int pastedByte();
  static void writeClipBoard(const char *s, int n);
  static void readClipBoard(ZuString &out);
  static void setConsoleTitle(const char *title);
};

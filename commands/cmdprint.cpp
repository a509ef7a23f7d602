// print, printerr and xptest: the argument text, as the dispatcher expanded it.
#include "commands/commands.h"
#include "io/writer.h"
#include "shell/shell.h"

int cmd_echoOut(TovdosShell &shell, const ZuString &args) {
  *shell.out() << args << '\n';
  return 0;
}

int cmd_echoErr(TovdosShell &shell, const ZuString &args) {
  *shell.err() << args << '\n';
  return 0;
}

// Takes the text apart into characters and puts it together again: a test
// of the multi-byte handling (0x00 and 0xFF bytes fall out).
int cmd_xptest(TovdosShell &shell, const ZuString &args) {
  ZuString rebuilt;
  for (ZuString::Iter it(args); !it.atEnd(); ++it) {
    for (int i = it.start(); i < it.position(); ++i)
      if (args.at(i) != '\xFF') rebuilt += args.at(i);
  }
  *shell.out() << rebuilt << '\n';
  return 0;
}

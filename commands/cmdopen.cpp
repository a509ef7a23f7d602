// open: asks the desktop to open files and folders in a view.
#include <string>

#include "commands/commands.h"
#include "foundation/zuhash.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/shell.h"

namespace {

// Asks the desktop to open each name in turn, in the view chosen by the options before it, so "-p
// a -e b" opens a with OPEN=SETTINGS and b with OPEN=TREE. An unknown option ends the command, but
// the names before it have been handed over already.
void openName(const ZuString &word, const ZuString &view) {
  ZuString name(word);
  name.dequote();
  ZuString setup("OPEN=");
  setup += view;
  setup.upcase();
  std::string full;
  if (host::fullpath(name.chars(), full) < 0) return;   // silent, as the desktop is
  for (char &c : full) {
    if (c == '/') c = '\\';
  }
  host::openObject(setup.chars(), full.c_str());
}

}  // namespace

int cmd_open(TovdosShell &shell, const ZuString &args) {
  ZuString view("DEFAULT");
  int opened = 0;
  ZuVector words;
  args.splitTo(words);
  for (int i = 0; i < words.size(); ++i) {
    const ZuString &word = *words.str(i);
    if (word.at(0) == '-') {
      switch (word.at(1)) {
        case 'e': case 'E': view = "TREE"; break;
        case 'o': case 'O': view = "DEFAULT"; break;
        case 'p': case 'P': view = "SETTINGS"; break;
        default:
          *shell.err() << word << ": unknown option.\n";
          shell.fail();
          return 0;
      }
    } else if (word.at(0) == '+') {
      // Any other view by its name; openName puts it in upper case, so +icon asks for OPEN=ICON.
      view = word.chars() + 1;
    } else {
      openName(word, view);
      ++opened;
    }
  }
  // Options alone still open the current directory.
  if (opened == 0) openName(ZuString("."), view);
  return 0;
}

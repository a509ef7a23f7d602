// Shells over a script file and over one command line.
#include "shell/variants.h"

namespace {
// argv gives its address for a number outside the list held here, so the caller gets an empty
// string, not null.
const ZuString noArgument;
}

ScriptShell::ScriptShell() : TovdosShell(nullptr) {}

ScriptShell::ScriptShell(const char *path) : TovdosShell(nullptr) { open(path); }

ScriptShell::~ScriptShell() = default;

int ScriptShell::open(const char *path) {
  opened = file.open(path) == 0;
  return opened ? 0 : -1;
}

int ScriptShell::openStandardInput() {
  opened = file.openStandardInput() == 0;
  return opened ? 0 : -1;
}

void ScriptShell::adopt(std::FILE *fp) {
  file.adopt(fp);
  opened = fp != nullptr;
}

int ScriptShell::addArgv(const ZuString &arg) { return args.append(new ZuString(arg)); }

int ScriptShell::readline(ZuString &line) {
  if (!opened) return -1;
  return file.readLine(line);
}

bool ScriptShell::operator!() const { return !opened || file.eof(); }

// The position recorded is the start of the line after the label's.
int ScriptShell::setLabel(ZuString &name) {
  std::fpos_t pos;
  if (!opened || file.getpos(pos) != 0) return -1;
  labels.put(name, new LabelOnScript(pos));
  return 0;
}

// Labels match without regard to case: they are kept in lower case.
int ScriptShell::goLabel(ZuString &label) {
  if (!opened) return -1;
  ZuString name(label);
  name.downcase();
  // A recorded label is a direct jump, backwards too; the search below only goes forward.
  if (LabelOnScript *known = static_cast<LabelOnScript *>(labels.get(name))) {
    file.setpos(known->pos);
    return 0;
  }
  // Kept so that a search that fails leaves the script reading where it was.
  std::fpos_t back;
  if (file.getpos(back) != 0) return -1;
  for (;;) {
    ZuString cmd;
    if (readcommand(cmd) < 0) break;
    cmd.trim();
    if (cmd.at(0) != ':') continue;
    ZuString seen(cmd.chars() + 1);
    seen.trim();
    seen.downcase();   // as a label line records it
    // Every label met is recorded, wanted or not, while the file stands just after its line. With
    // ": Start" and ":END" ahead, a search for End records start, then end, and reading goes on
    // below ":END".
    setLabel(seen);
    if (seen == name) return 0;
  }
  file.setpos(back);
  return -2;
}

int ScriptShell::argc() const { return args.size(); }

const ZuString *ScriptShell::argv(int n) const {
  return n >= 0 && n < args.size() ? args.str(n) : &noArgument;
}

void ScriptShell::shift() {
  // addArgv allocated the string, so it is freed here once it is out of the list.
  if (args.size() > 0) delete args.shift();
}

OneLineShell::OneLineShell(const char *cmd) : TovdosShell(nullptr), commandLine(cmd) {}

OneLineShell::OneLineShell(TovdosShell *caller, const ZuString &cmd) : TovdosShell(caller), commandLine(cmd) {}

int OneLineShell::readline(ZuString &line) {
  if (commandLine.empty()) return -1;
  // The line is given once: the member is emptied, so the next call returns -1, as the first does
  // for an empty command.
  line = commandLine;
  commandLine.erase();
  return line.length();
}

bool OneLineShell::operator!() const {
  if (!commandLine.empty()) return false;
  // With its own line used up, this shell is at its end when its caller is, or at once without a
  // caller.
  const TovdosShell *p = parentShell();
  return p ? !*p : true;
}

int OneLineShell::addArgv(const ZuString &arg) {
  // From the first argument on, argc and argv use this shell's own list, no longer the base class.
  withArgs = true;
  return args.append(new ZuString(arg));
}

int OneLineShell::argc() const { return withArgs ? args.size() : TovdosShell::argc(); }

const ZuString *OneLineShell::argv(int n) const {
  if (!withArgs) return TovdosShell::argv(n);
  return n >= 0 && n < args.size() ? args.str(n) : &noArgument;
}

void OneLineShell::shift() {
  if (args.size() > 0) delete args.shift();
}

// The shell at the keyboard, and the interactive half of the program: the
// history file loaded before the loop and saved after it.
#include "shell/interactive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/reader.h"
#include "foundation/writer.h"
#include "platform/host.h"

InteractiveShell::InteractiveShell() : TovdosShell(nullptr) {}

InteractiveShell::~InteractiveShell() = default;

int InteractiveShell::readline(ZuString &line) {
  host::reapChildren();   // background commands that ended while the last line ran
  // An open block's prompt, else the property, else PROMPT, else the default.
  if (const ZuString *top = topPrompt()) {
    editor.setPrompt(*top);
  } else if (const ZuString *p = properties.getString("prompt")) {
    editor.setPrompt(*p);
  } else if (const char *e = getEnv("PROMPT")) {
    editor.setPrompt(e);
  } else {
    editor.setPrompt("");
  }
  line.erase();
  reading = true;
  const int n = editor(line);
  reading = false;
  return n;
}

History *InteractiveShell::getHistoryObject() { return &editor.history; }

int loadHistory(History &history, const char *name) {
  FileReader file;
  if (file.open(name) != 0) {
    const int e = errno;
    conErr << name << ": " << std::strerror(e ? e : ENOENT) << "\n";
    return -1;
  }
  history.read(file);
  return 0;
}

int saveHistory(const History &history, const char *name, int keep, int count) {
  const int n = count >= 0 && count < history.size() ? count : history.size();
  // A negative size is no size: saving nothing would empty the file.
  int first = keep > 0 ? n - keep : 0;
  if (first < 0) first = 0;

  // The new file is written beside the old one and renamed over it, so that
  // a save that cannot complete leaves the old file as it was.
  ZuString tmp;
  std::FILE *fp = nullptr;
  for (int attempt = 0; attempt < 100 && !fp; ++attempt) {
    tmp = name;
    tmp << ".new";
    if (attempt > 0) tmp.addValueOf(attempt);
    fp = host::createPrivate(tmp.chars());   // commands typed may be secret
    if (!fp && errno != EEXIST) return -1;
  }
  if (!fp) return -1;
  bool ok = true;
  for (int i = first; i < n && ok; ++i) {
    const ZuString *e = history[i];
    ok = std::fwrite(e->chars(), 1, e->length(), fp) == static_cast<size_t>(e->length()) &&
         std::fputc('\n', fp) != EOF;
  }
  ok = std::fflush(fp) == 0 && ok;
  ok = !std::ferror(fp) && ok;
  ok = std::fclose(fp) == 0 && ok;
  if (!ok || host::rename(tmp.chars(), name) != 0) {
    host::remove(tmp.chars());
    return -1;
  }
  return 0;
}

namespace {

// The one interactive shell, for the history save when a signal ends the program.
InteractiveShell *running = nullptr;

void saveNamedHistory(const History &history, int count) {
  const ZuString *name = properties.getString("savehist");
  if (!name || name->empty()) return;
  const ZuString *size = properties.getString("histfilesize");
  saveHistory(history, name->chars(), size ? std::atoi(size->chars()) : 0, count);
}

// The line being typed is not part of the history yet.
void saveOnTerminate() {
  if (!running) return;
  const History &h = running->editor.history;
  saveNamedHistory(h, running->reading ? h.size() - 1 : -1);
}

}  // namespace

int runInteractive() {
  InteractiveShell *shell = new InteractiveShell;
  if (const ZuString *name = properties.getString("savehist")) {
    if (!name->empty()) loadHistory(shell->editor.history, name->chars());
  }
  running = shell;
  host::onTerminate(saveOnTerminate);

  shell->mainloop();
  const int status = shell->exitStatus();

  host::terminalRestore();
  saveNamedHistory(shell->editor.history, -1);
  running = nullptr;
  conOut << "\nGood bye!\n";
  std::fflush(stdout);
  delete shell;
  return status < 0 || status > 255 ? 1 : status;
}

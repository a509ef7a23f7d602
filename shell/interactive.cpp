// The shell at the keyboard, and the interactive half of the program: the
// history file loaded before the loop and saved after it.
#include "shell/interactive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/encoding.h"
#include "fs/zudir.h"
#include "io/reader.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/jobs.h"

InteractiveShell::InteractiveShell() : TovdosShell(nullptr) {}

InteractiveShell::~InteractiveShell() = default;

int InteractiveShell::interrupted() {
  host::takeInterrupt();
  pendingLine.erase();
  // The terminal has echoed the key already when it shows control keys.
  conErr << (host::terminalEchoesInterrupt() ? "\n" : "^C\n");
  return 0;
}

int InteractiveShell::readline(ZuString &line) {
  host::reapChildren();   // background commands that ended while the last line ran
  if (host::interruptPending()) {   // it stopped a script or a program
    editor.dropPastedLines();
    interrupted();
  }
  tellJobs();   // here, never in the middle of an edited line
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
  editor.status = exitStatus();
  line.erase();
  ZuEncoding::update();   // a change of the option counts from this line on
  reading = true;
  const int n = editor(line);
  reading = false;
  host::takeInterrupt();   // one that came while keys were read stopped nothing
  if (n >= 0) ++linesRead;
  endOfInput = n < 0;
  if (n == 0 && editor.aborted && topPrompt()) return ABANDONED;
  return n;
}

History *InteractiveShell::getHistoryObject() { return &editor.history; }

int loadHistory(History &history, const char *name) {
  if (host::isNulDevice(name)) return 0;   // the way to keep no history
  // A save killed half-way is completed first; if that fails the file is read as it is.
  [[maybe_unused]] const int finished = host::finishShared(name);
  std::FILE *fp = nullptr;
  const int r = host::openRegular(name, fp);
  if (r == host::NOT_REGULAR) {
    conErr << name << ": not a regular file; the history is neither read nor saved.\n";
    return r;
  }
  if (r != 0) {
    const int e = errno;
    if (e == ENOENT) return 0;   // the first start: saving makes it
    conErr << name << ": " << std::strerror(e ? e : EIO) << "\n";
    return -1;
  }
  StreamReader file(fp);
  file.setLongLineFate("skipped in the history file", true);
  history.read(file);
  std::fclose(fp);
  history.setFileMark(history.size());
  return 0;
}

int saveHistory(History &history, const char *name, int keep, int count) {
  if (host::isNulDevice(name)) return 0;
  const int n = count >= 0 && count < history.size() ? count : history.size();
  const int from = history.fileMark() < n ? history.fileMark() : n;
  // What other shells saved meanwhile stays: this session's entries go after
  // it, and only then is the file cut to its newest `keep` lines (a negative
  // size is no size: saving nothing would empty the file).
  std::string lines;
  for (int i = from; i < n; ++i) {
    int length = 0;
    const char *e = history.text(i, length);
    lines.append(e, static_cast<size_t>(length));
    lines += '\n';
  }
  const int r = host::appendShared(name, lines, keep);
  if (r == 0) history.setFileMark(n);
  return r;
}

namespace {

// The one interactive shell, for the history save when a signal ends the program.
InteractiveShell *running = nullptr;

// The file "savehist" names, with the folder abbreviations of cd ("~/.hist").
bool historyFileName(ZuString &out) {
  const ZuString *name = properties.getString("savehist");
  if (!name || name->empty()) return false;
  ZuDir::filter(name->chars(), out);
  return true;
}

void saveNamedHistory(History &history, int count) {
  ZuString name;
  if (!historyFileName(name)) return;
  const ZuString *size = properties.getString("histfilesize");
  const int r = saveHistory(history, name.chars(), size ? std::atoi(size->chars()) : 0, count);
  if (r == host::NOT_REGULAR) {
    if (running && running->refusedHistory == name) return;   // said at the start
    conErr << name << ": not a regular file; the history is not saved.\n";
  } else if (r != 0) {
    conErr << name << ": can't save the history: " << std::strerror(errno) << "\n";
  }
}

// The line being typed is not part of the history yet.
void saveOnTerminate() {
  if (!running) return;
  History &h = running->editor.history;
  saveNamedHistory(h, running->reading ? h.size() - 1 : -1);
}

}  // namespace

int runInteractive() {
  InteractiveShell *shell = new InteractiveShell;
  running = shell;
  if (ZuString name; historyFileName(name)) {
    if (loadHistory(shell->editor.history, name.chars()) == host::NOT_REGULAR)
      shell->refusedHistory = name;
  }
  host::onTerminate(saveOnTerminate);
  host::interruptCatch();
  host::jobControlStart();

  // With stopped jobs the first exit, bye or end of input only warns; the
  // next one in a row ends the shell.
  long warnedAt = -1;
  for (;;) {
    shell->mainloop();
    // In a row: no line since the warning but the exit that ends this loop.
    const long since = shell->linesRead - warnedAt - (shell->endOfInput ? 0 : 1);
    if (!host::stoppedJobs() || (warnedAt >= 0 && since == 0)) break;
    conErr << "There are stopped jobs.\n";
    warnedAt = shell->linesRead;
  }
  const int status = shell->processExitCode();
  host::endJobs(false);
  host::jobControlEnd();

  host::terminalRestore();
  saveNamedHistory(shell->editor.history, -1);
  running = nullptr;
  conOut << "\nGood bye!\n";
  std::fflush(stdout);
  delete shell;
  return status;
}

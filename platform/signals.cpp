// Signals: the handlers only mark what came; the interpreter asks
// checkSignals before each command, where acting on it is safe. SIGINT
// (Ctrl-C) and SIGCHLD live here; the signals that end the shell belong to
// the console, which has the terminal to put back.
#include <signal.h>

#include "platform/host.h"
#include "platform/sigcatch.h"

namespace host {

namespace {

volatile sig_atomic_t interrupted = 0;   // a Ctrl-C not yet taken
volatile sig_atomic_t childEnded = 0;    // some child ended since the last reaping

// Signals that may be away from their default action: those the shell set,
// and those it was started with (learned once, before the first child).
sigset_t changed;
bool learned = false;

void onInterrupt(int) { interrupted = 1; }
void onChild(int) { childEnded = 1; }

void setInterrupt(void (*fn)(int)) { catchSignal(SIGINT, fn); }

}  // namespace

void setSignalAction(int sig, const struct sigaction &action) {
  sigaddset(&changed, sig);
  ::sigaction(sig, &action, nullptr);
}

void learnInheritedSignals() {
  if (learned) return;
  learned = true;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL) sigaddset(&changed, sig);
  }
}

void defaultSignalsInChild() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP && sigismember(&changed, sig) == 1) ::sigaction(sig, &dfl, nullptr);
}

void initSignals() {
  catchSignal(SIGCHLD, onChild, SA_RESTART | SA_NOCLDSTOP);
  // A file size limit is a write that fails (EFBIG), reported as any other,
  // not the end of the shell; children get the default back.
  setSignal(SIGXFSZ, SIG_IGN);
  watchOutput();
}

// The default action, after the temporary files are removed.
void interruptDefault() { setInterrupt(endWithTemporaries); }
void interruptIgnore() { setInterrupt(SIG_IGN); }
void interruptCatch() { setInterrupt(onInterrupt); }

bool interruptPending() { return interrupted != 0; }
void raiseInterrupt() { interrupted = 1; }

bool takeInterrupt() {
  const bool was = interrupted != 0;
  interrupted = 0;
  return was;
}

bool checkSignals() {
  endIfTerminated();
  if (childEnded) {
    childEnded = 0;
    reapChildren();
  }
  return interrupted != 0;
}

InterruptHold::InterruptHold() {
  struct sigaction old {};
  ::sigaction(SIGINT, nullptr, &old);
  if (old.sa_handler == onInterrupt) return;   // the shell catches it already
  previous_ = old.sa_handler == SIG_IGN ? 1 : 2;
  setInterrupt(onInterrupt);
}

InterruptHold::~InterruptHold() {
  if (previous_ == 0) return;
  setInterrupt(previous_ == 1 ? SIG_IGN : endWithTemporaries);
  if (takeInterrupt() && previous_ == 2) ::raise(SIGINT);
}

}  // namespace host

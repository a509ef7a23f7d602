// Inside the host layer: the one place where the shell sets what a signal
// does. A child borrows the shell's memory until its exec, so it must put
// back every signal the shell catches or ignores before it may take one;
// knowing which ones here spares it asking about all of them.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace host {

// Sets sig's action and remembers that the shell changed it.
void setSignalAction(int sig, const struct sigaction &action);

// fn catches sig, with system calls restarted after it unless flags say
// otherwise; the signals in `blocked` wait while fn runs.
inline void catchSignal(int sig, void (*fn)(int), int flags = SA_RESTART,
                        std::initializer_list<int> blocked = {}) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (const int b : blocked) sigaddset(&sa.sa_mask, b);
  sa.sa_flags = flags;
  setSignalAction(sig, sa);
}

// sig at SIG_IGN, SIG_DFL or a plain handler; safe in a signal handler.
inline void setSignal(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  setSignalAction(sig, sa);
}

// In the parent, before a child starts: learns once which signals the shell
// was started with away from their default action.
void learnInheritedSignals();
// In a child before its exec: every signal the shell started with away from
// its default, or changed since, back at the default. Only system calls.
void defaultSignalsInChild();

}  // namespace host

// Inside the host layer: installing a signal handler.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace host {

// fn catches sig, with system calls restarted after it unless flags say
// otherwise; the signals in `blocked` wait while fn runs.
inline void catchSignal(int sig, void (*fn)(int), int flags = SA_RESTART,
                        std::initializer_list<int> blocked = {}) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (const int b : blocked) sigaddset(&sa.sa_mask, b);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace host

#include "unix/sig.h"

#include <signal.h>

void sig_catch(int sig, sig_handler h) {
  struct sigaction sa = {};
  sa.sa_handler = h;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no SA_RESTART: a signal interrupts blocking calls
  sigaction(sig, &sa, nullptr);
}

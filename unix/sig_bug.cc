#include "unix/sig.h"

#include <signal.h>

static const int bugs[] = {SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS};

void sig_bugcatch(sig_handler h) {
  for (int sig : bugs) sig_catch(sig, h);
}

/*
 * Installs the same handler for each signal listed in bugs.
 */
#include "unix/sig.h"

#include <signal.h>

namespace {

const int bugs[] = {SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS};

} // namespace

void sig_bugcatch(sig_handler h) {
  for (int sig : bugs) sig_catch(sig, h);
}

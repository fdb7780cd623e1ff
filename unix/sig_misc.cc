/*
 * Sets each listed signal to SIG_IGN, which started programs inherit through execve.
 */
#include "unix/sig.h"

#include <signal.h>

namespace {

const int ignored[] = {SIGVTALRM, SIGPROF, SIGQUIT, SIGINT, SIGHUP, SIGXCPU, SIGXFSZ};

} // namespace

void sig_miscignore(void) {
  for (int sig : ignored) sig_catch(sig, SIG_IGN);
}

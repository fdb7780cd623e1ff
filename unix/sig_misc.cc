#include "unix/sig.h"

#include <signal.h>

static const int ignored[] = {SIGVTALRM, SIGPROF, SIGQUIT, SIGINT, SIGHUP, SIGXCPU, SIGXFSZ};

void sig_miscignore(void) {
  for (int sig : ignored) sig_catch(sig, SIG_IGN);
}

/*
 * Unblocks and waits in one step; sigsuspend restores the old mask afterwards.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_pause(void) {
  sigset_t ss;
  sigemptyset(&ss);
  sigsuspend(&ss);
}

/*
 * Changes the blocked set by one signal, leaving the others as they were; sig_blocknone instead
 * replaces it with an empty set.
 */
#include "unix/sig.h"

#include <signal.h>

namespace {

void change(int how, int sig) {
  sigset_t ss;
  sigemptyset(&ss);
  sigaddset(&ss, sig);
  sigprocmask(how, &ss, nullptr);
}

} // namespace

void sig_block(int sig) { change(SIG_BLOCK, sig); }
void sig_unblock(int sig) { change(SIG_UNBLOCK, sig); }

void sig_blocknone(void) {
  sigset_t ss;
  sigemptyset(&ss);
  sigprocmask(SIG_SETMASK, &ss, nullptr);
}

/*
 * Applies the general signal calls to SIGALRM; the default is restored through sig_catch.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_alarmblock(void) { sig_block(SIGALRM); }
void sig_alarmunblock(void) { sig_unblock(SIGALRM); }
void sig_alarmcatch(sig_handler h) { sig_catch(SIGALRM, h); }
void sig_alarmdefault(void) { sig_catch(SIGALRM, SIG_DFL); }

/*
 * Applies the general signal calls to SIGCHLD; the default is restored through sig_catch.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_childblock(void) { sig_block(SIGCHLD); }
void sig_childunblock(void) { sig_unblock(SIGCHLD); }
void sig_childcatch(sig_handler h) { sig_catch(SIGCHLD, h); }
void sig_childdefault(void) { sig_catch(SIGCHLD, SIG_DFL); }

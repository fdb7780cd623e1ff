/*
 * Applies the general signal calls to SIGTERM; the default is restored through sig_catch.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_termblock(void) { sig_block(SIGTERM); }
void sig_termunblock(void) { sig_unblock(SIGTERM); }
void sig_termcatch(sig_handler h) { sig_catch(SIGTERM, h); }
void sig_termdefault(void) { sig_catch(SIGTERM, SIG_DFL); }

/*
 * Applies the general signal calls to SIGHUP; the default is restored through sig_catch.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_hangupblock(void) { sig_block(SIGHUP); }
void sig_hangupunblock(void) { sig_unblock(SIGHUP); }
void sig_hangupcatch(sig_handler h) { sig_catch(SIGHUP, h); }
void sig_hangupdefault(void) { sig_catch(SIGHUP, SIG_DFL); }

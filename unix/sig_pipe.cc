/*
 * Ignores SIGPIPE, so writes to a broken pipe fail with EPIPE, or restores its default.
 */
#include "unix/sig.h"

#include <signal.h>

void sig_pipeignore(void) { sig_catch(SIGPIPE, SIG_IGN); }
void sig_pipedefault(void) { sig_catch(SIGPIPE, SIG_DFL); }

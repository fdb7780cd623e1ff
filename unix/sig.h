#ifndef VELMO_UNIX_SIG_H
#define VELMO_UNIX_SIG_H

/* Signal handling policy: handlers are installed without SA_RESTART, so a
   signal makes a blocking call fail with error_intr, and they stay
   installed after each delivery. Blocking and unblocking change the
   process's blocked set one signal at a time. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef void (*sig_handler)(int);

void sig_catch(int sig, sig_handler h);
void sig_block(int sig);
void sig_unblock(int sig);
void sig_blocknone(void);
/* Waits with nothing blocked until a handler has run. */
void sig_pause(void);

/* Ignores SIGVTALRM, SIGPROF, SIGQUIT, SIGINT, SIGHUP, SIGXCPU, SIGXFSZ. */
void sig_miscignore(void);
/* Catches SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS with h. */
void sig_bugcatch(sig_handler h);

void sig_alarmblock(void);
void sig_alarmunblock(void);
void sig_alarmcatch(sig_handler h);
void sig_alarmdefault(void);

void sig_hangupblock(void);
void sig_hangupunblock(void);
void sig_hangupcatch(sig_handler h);
void sig_hangupdefault(void);

void sig_termblock(void);
void sig_termunblock(void);
void sig_termcatch(sig_handler h);
void sig_termdefault(void);

void sig_childblock(void);
void sig_childunblock(void);
void sig_childcatch(sig_handler h);
void sig_childdefault(void);

void sig_pipeignore(void);
void sig_pipedefault(void);

VELMO_END_DECLS

#endif

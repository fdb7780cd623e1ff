#ifndef VELMO_MAIL_ALERTLOG_H
#define VELMO_MAIL_ALERTLOG_H

/* The queue programs' log on descriptor 0, written at once; failed writes
   are ignored. Callers supply the newlines. A write to a pipe whose reader
   has gone raises SIGPIPE as any write does: a program logging to a pipe
   ignores SIGPIPE if it must survive its logger. */

#include "../base/export.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

void log1(const char *s1);
/* log2 is also the name of the math library's base-2 logarithm, so the
   library's symbol is velmo_log2 and log2 below reaches it: in C a macro
   that picks by the number of arguments (log2(x) stays the math library's),
   in C++ an overload, since <cmath> removes macros of that name. Either
   header may come first. With <tgmath.h>, whose log2 is a macro, call
   velmo_log2 directly. */
void velmo_log2(const char *s1, const char *s2);
void log3(const char *s1, const char *s2, const char *s3);
void logsa(const stralloc *sa);
/* Newline becomes '/'; control bytes, space, DEL, bytes above 127 and '%'
   become '_'. */
void logsafe(const char *s);
/* Alert, then sleep 10 seconds. */
void nomem(void);
void pausedir(const char *name);

VELMO_END_DECLS

#ifdef __cplusplus
inline void log2(const char *s1, const char *s2) { velmo_log2(s1, s2); }
#elif !defined(log2)
#define VELMO_LOG2_PICK_(a, b, name, ...) name
#define log2(...) VELMO_LOG2_PICK_(__VA_ARGS__, velmo_log2, log2, )(__VA_ARGS__)
#endif

#endif

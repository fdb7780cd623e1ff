#ifndef VELMO_MAIL_ALERTLOG_H
#define VELMO_MAIL_ALERTLOG_H

/* The queue programs' log on descriptor 0, written at once; failed writes
   are ignored. Callers supply the newlines. */

#include "mem/stralloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* log2 is also the name of a function of the C library's <math.h>; a
   program that calls this one does not include that header. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wincompatible-library-redeclaration"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wbuiltin-declaration-mismatch"
#endif
void log1(const char *s1);
void log2(const char *s1, const char *s2);
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
void log3(const char *s1, const char *s2, const char *s3);
void logsa(const stralloc *sa);
/* Newline becomes '/'; control bytes, space, DEL, bytes above 127 and '%'
   become '_'. */
void logsafe(const char *s);
/* Alert, then sleep 10 seconds. */
void nomem(void);
void pausedir(const char *name);

#ifdef __cplusplus
}
#endif

#endif

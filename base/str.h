#ifndef VELMO_BASE_STR_H
#define VELMO_BASE_STR_H

/* NUL-terminated strings. Searches return the length when nothing is found,
   so the byte at the result is NUL exactly when the character is absent. */

#include "export.h"

VELMO_BEGIN_DECLS

/* A string of UINT_MAX bytes or more gives UINT_MAX: its length does not
   fit, and the operations that take a C string refuse it. */
unsigned int str_len(const char *s);
int str_diff(const char *s, const char *t);
int str_diffn(const char *s, const char *t, unsigned int limit);
unsigned int str_chr(const char *s, int c);
unsigned int str_rchr(const char *s, int c);
int str_start(const char *s, const char *prefix);

#define str_equal(s, t) (!str_diff((s), (t)))

VELMO_END_DECLS

#endif

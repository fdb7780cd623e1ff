#ifndef VELMO_BASE_BYTE_H
#define VELMO_BASE_BYTE_H

/* Counted byte areas. A failed search returns the count; differences are
   the difference of the first unequal bytes, taken as unsigned values. */

#include "export.h"

VELMO_BEGIN_DECLS

unsigned int byte_chr(const char *s, unsigned int n, int c);
unsigned int byte_rchr(const char *s, unsigned int n, int c);
void byte_copy(char *to, unsigned int n, const char *from);
void byte_copyr(char *to, unsigned int n, const char *from);
int byte_diff(const char *s, unsigned int n, const char *t);
void byte_zero(char *s, unsigned int n);

#define byte_equal(s, n, t) (!byte_diff((s), (n), (t)))

VELMO_END_DECLS

#endif

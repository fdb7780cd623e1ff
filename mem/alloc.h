#ifndef VELMO_MEM_ALLOC_H
#define VELMO_MEM_ALLOC_H

/* Every dynamic area of the library comes from alloc and goes back through
   alloc_free. alloc(0) gives a valid area; failure is a null result with
   errno set to error_nomem. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

char *alloc(unsigned int n);
void alloc_free(char *x);
/* Replaces *x (m bytes) by a new area of n bytes holding the old m bytes.
   1 on success; 0 on exhaustion with *x untouched. */
int alloc_re(char **x, unsigned int m, unsigned int n);

VELMO_END_DECLS

#endif

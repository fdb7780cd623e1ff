#ifndef VELMO_MAIL_CONTROL_H
#define VELMO_MAIL_CONTROL_H

/* Control files: one entry per line, read into a string as consecutive
   NUL-terminated entries, the form constmap_init takes.

   Each line loses its leading and trailing white space (space, tab, CR,
   VT, FF); lines left empty and lines whose first remaining byte is '#'
   are skipped. A last line without a newline counts like any other. A
   line holding a NUL byte makes the whole file unusable (-1, errno =
   error_proto) rather than quietly splitting into two entries. */

#include "../base/export.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

/* 1 read, 0 the file does not exist (sa untouched), -1 any other failure.
   The flag selects nothing yet; callers pass 0. */
int control_readfile(stralloc *sa, const char *name, int flag);

VELMO_END_DECLS

#endif

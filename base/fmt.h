#ifndef VELMO_BASE_FMT_H
#define VELMO_BASE_FMT_H

/* Formatting into caller areas. No NUL is written. A null destination
   writes nothing and returns the length the result would have. */

#include "export.h"

VELMO_BEGIN_DECLS

#define FMT_ULONG 40 /* enough for every unsigned long, with room to spare */

unsigned int fmt_ulong(char *s, unsigned long u);
unsigned int fmt_uint(char *s, unsigned int u);
unsigned int fmt_uint0(char *s, unsigned int u, unsigned int width);
unsigned int fmt_str(char *s, const char *t);
unsigned int fmt_strn(char *s, const char *t, unsigned int limit);

VELMO_END_DECLS

#endif

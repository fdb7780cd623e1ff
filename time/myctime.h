#ifndef VELMO_TIME_MYCTIME_H
#define VELMO_TIME_MYCTIME_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* The seconds count t in UTC as "Thu Jan 01 00:00:00 1970\n", NUL-terminated,
   in a static area that the next call overwrites. Years are written with
   at most eight characters: counts outside years -9999999 to 99999999 are
   taken as the first or last second of that range. */
char *myctime(long t);

VELMO_END_DECLS

#endif

#ifndef VELMO_BASE_SCAN_H
#define VELMO_BASE_SCAN_H

/* Unsigned decimal and octal scanning: no sign, no blanks, no overflow
   check. The result is the number of digits read; 0 is stored if none. */

#include "export.h"

VELMO_BEGIN_DECLS

unsigned int scan_ulong(const char *s, unsigned long *u);
unsigned int scan_8long(const char *s, unsigned long *u);

VELMO_END_DECLS

#endif

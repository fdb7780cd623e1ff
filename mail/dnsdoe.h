#ifndef VELMO_MAIL_DNSDOE_H
#define VELMO_MAIL_DNSDOE_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Ends the process for a failed DNS lookup: -1 "soft error" (111), -2 "hard
   error" (100), -3 "out of memory" (111), on standard error; returns for
   any other result. */
void dnsdoe(int r);

VELMO_END_DECLS

#endif

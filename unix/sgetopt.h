#ifndef VELMO_UNIX_SGETOPT_H
#define VELMO_UNIX_SGETOPT_H

/* subgetopt that complains on buffer_2 ("NAME: illegal option -- x" or
   "NAME: option requires an argument -- x") while sgetopterr is non-zero.
   NAME is sgetoptprogname, taken from the last part of argv[0] when it is
   null at a call. */

#include "../base/export.h"
#include "subgetopt.h"

VELMO_BEGIN_DECLS

extern const char *sgetoptprogname;
extern int sgetopterr;

int sgetoptmine(int argc, char *const *argv, const char *opts);

VELMO_END_DECLS

#endif

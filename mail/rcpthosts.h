#ifndef VELMO_MAIL_RCPTHOSTS_H
#define VELMO_MAIL_RCPTHOSTS_H

/* Whether a recipient's domain is one this host takes mail for, from
   control/rcpthosts (loaded once) and control/morercpthosts.cdb (searched
   on disk), both relative to the current directory. An entry names a
   domain, or with a leading '.' every domain below it. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Once, before rcpthosts: 0 ready (also when control/rcpthosts is
   missing), -1 failure (every later check then answers -1). Without
   control/rcpthosts the database is not consulted: every address with an
   '@' is refused, even one whose domain only control/morercpthosts.cdb
   lists. */
int rcpthosts_init(void);
/* 1 accepted (also any address without '@'), 0 refused, -1 temporary
   failure. */
int rcpthosts(const char *address, int len);

VELMO_END_DECLS

#endif

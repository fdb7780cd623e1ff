#ifndef VELMO_UNIX_LOCK_H
#define VELMO_UNIX_LOCK_H

/* Exclusive flock locks: held by the open file, released when its last
   descriptor closes. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

int lock_ex(int fd);
int lock_exnb(int fd);

VELMO_END_DECLS

#endif

#ifndef VELMO_TIME_IOPAUSE_H
#define VELMO_TIME_IOPAUSE_H

/* Waiting until a descriptor is ready or a deadline comes. iopause sleeps
   at most until a little past the deadline (and never more than about
   1000 seconds at once) and reports readiness only through revents; the
   caller takes a fresh stamp with taia_now and loops until an entry is
   ready or taia_less(deadline, stamp). */

#include "../base/export.h"
#include <poll.h>

#include "taia.h"

VELMO_BEGIN_DECLS

typedef struct pollfd iopause_fd;

#define IOPAUSE_READ POLLIN
#define IOPAUSE_WRITE POLLOUT

void iopause(iopause_fd *x, unsigned int len, const struct taia *deadline,
             const struct taia *stamp);

VELMO_END_DECLS

#endif

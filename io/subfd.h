#ifndef VELMO_IO_SUBFD_H
#define VELMO_IO_SUBFD_H

/* The standard substdio streams. Reads of subfdin flush subfdout first. */

#include "../base/export.h"
#include "substdio.h"

VELMO_BEGIN_DECLS

extern substdio *subfdin;
extern char subfd_inbuf[SUBSTDIO_INSIZE];
extern substdio *subfdout;
extern substdio *subfderr;

int subfd_read(int fd, char *buf, int len);

VELMO_END_DECLS

#endif

#ifndef VELMO_IO_SUBFD_H
#define VELMO_IO_SUBFD_H

/* The standard substdio streams. Reads of subfdin flush subfdout first. */

#include "io/substdio.h"

#ifdef __cplusplus
extern "C" {
#endif

extern substdio *subfdin;
extern char subfd_inbuf[SUBSTDIO_INSIZE];
extern substdio *subfdout;
extern substdio *subfderr;

int subfd_read(int fd, char *buf, int len);

#ifdef __cplusplus
}
#endif

#endif

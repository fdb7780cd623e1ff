#ifndef VELMO_NET_TIMEOUT_H
#define VELMO_NET_TIMEOUT_H

/* One network step bounded by a number of seconds, waited for with select.
   A step that runs out fails with -1 and errno = error_timeout. Descriptors
   outside select's set (negative, or FD_SETSIZE and above) fail with -1 and
   EBADF or EINVAL. */

#include "../base/export.h"
#include "../base/uint16.h"

VELMO_BEGIN_DECLS

/* Connects the stream socket s to ip:port. On success (0) s is blocking;
   on failure it is left non-blocking and the caller closes it. */
int timeoutconn(int s, const char ip[4], uint16 port, int timeout);
/* The same for an IPv6 stream socket and a 16-byte address. */
int timeoutconn6(int s, const char ip[16], uint16 port, int timeout);

/* One read or write, once fd is ready within timeout seconds. */
int timeoutread(int timeout, int fd, char *buf, unsigned int len);
int timeoutwrite(int timeout, int fd, char *buf, unsigned int len);

VELMO_END_DECLS

#endif

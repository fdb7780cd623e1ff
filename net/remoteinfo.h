#ifndef VELMO_NET_REMOTEINFO_H
#define VELMO_NET_REMOTEINFO_H

/* Ident lookup: asks port 113 of remote_ip which user owns the remote end
   of the TCP connection remote_ip:remote_port <-> local_ip:local_port.
   The query leaves from local_ip; connecting and the exchange share one
   deadline of timeout seconds from the call. Returns 0 with the user field
   in answer (blanks dropped, at most 257 bytes, empty for an error reply),
   or -1 with errno set (error_timeout when the deadline passed,
   error_proto when the server closed before the end of the line).
   remoteinfo6 is the same lookup between two IPv6 addresses. */

#include "../base/export.h"
#include "../base/uint16.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

int remoteinfo(stralloc *answer, const char remote_ip[4], uint16 remote_port,
               const char local_ip[4], uint16 local_port, unsigned int timeout);
int remoteinfo6(stralloc *answer, const char remote_ip[16], uint16 remote_port,
                const char local_ip[16], uint16 local_port, unsigned int timeout);

VELMO_END_DECLS

#endif

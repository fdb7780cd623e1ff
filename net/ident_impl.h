#ifndef VELMO_NET_IDENT_IMPL_H
#define VELMO_NET_IDENT_IMPL_H

// The ident exchange, whatever the address family: remoteinfo and
// remoteinfo6 differ only in the address records they build.

#include "base/uint16.h"
#include "mem/stralloc.h"

#include <sys/socket.h>

namespace velmo::net {

// Connects from local (its port 0) to remote (its port 113, same family
// and record length len) and asks who owns remote_port <-> local_port; the
// whole lookup ends timeout seconds after the call. Results as remoteinfo.
int ident(stralloc *answer, const sockaddr *local, const sockaddr *remote, socklen_t len,
          uint16 remote_port, uint16 local_port, unsigned int timeout);

} // namespace velmo::net

#endif

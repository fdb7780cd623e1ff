/*
 * Ident lookup between two IPv6 addresses: builds both address records and leaves the whole
 * exchange to ident.
 */
#include "net/ident_impl.h"
#include "net/remoteinfo.h"
#include "net/sockaddr_impl.h"

namespace net = velmo::net;

int remoteinfo6(stralloc *answer, const char remote_ip[16], uint16 remote_port,
                const char local_ip[16], uint16 local_port, unsigned int timeout) {
  // Local port 0 lets the system choose the query's source port; the two ports asked about travel
  // in the query text.
  sockaddr_in6 local = net::address6(local_ip, 0), remote = net::address6(remote_ip, 113);
  return net::ident(answer, net::any(&local), net::any(&remote), sizeof local, remote_port,
                    local_port, timeout);
}

/*
 * Starts an IPv6 connection; on a non-blocking socket, -1 with EINPROGRESS means it is still under
 * way.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

namespace net = velmo::net;

int socket_connect6(int s, const char ip[16], uint16 port) {
  sockaddr_in6 sa = net::address6(ip, port);
  return connect(s, net::any(&sa), sizeof sa);
}

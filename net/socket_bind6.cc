/*
 * Binds IPv6 sockets; the reuse form sets its option and then goes through the plain one.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

namespace net = velmo::net;

int socket_bind6(int s, const char ip[16], uint16 port) {
  sockaddr_in6 sa = net::address6(ip, port);
  return bind(s, net::any(&sa), sizeof sa);
}

int socket_bind6_reuse(int s, const char ip[16], uint16 port) {
  int on = 1;
  // Has to precede bind, which checks for address conflicts; a failure here is not reported.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return socket_bind6(s, ip, port);
}

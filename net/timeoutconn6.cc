/*
 * Timed connect for IPv6: builds the address record and leaves the waiting to connect_within.
 */
#include "net/sockaddr_impl.h"
#include "net/timeout.h"

namespace net = velmo::net;

int timeoutconn6(int s, const char ip[16], uint16 port, int timeout) {
  sockaddr_in6 sa = net::address6(ip, port);
  return net::connect_within(s, net::any(&sa), sizeof sa, timeout);
}

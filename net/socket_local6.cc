/*
 * Reads the address at either end of an IPv6 socket. Both entry points share one template and
 * differ only in the system call they pass to it.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

#include <cerrno>

namespace net = velmo::net;

namespace {

template <typename Name> int name6(Name name, int s, char ip[16], uint16 *port) {
  sockaddr_in6 sa;
  socklen_t len = sizeof sa;
  if (name(s, net::any(&sa), &len) == -1) return -1;
  // An IPv4 socket's address would fill only part of the record.
  if (sa.sin6_family != AF_INET6) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  // Copied out only after both checks, so a failure leaves ip and port as they were.
  net::unaddress6(sa, ip, port);
  return 0;
}

} // namespace

int socket_local6(int s, char ip[16], uint16 *port) { return name6(getsockname, s, ip, port); }

int socket_remote6(int s, char ip[16], uint16 *port) { return name6(getpeername, s, ip, port); }

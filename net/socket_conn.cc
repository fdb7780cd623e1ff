#include "net/sockaddr_impl.h"
#include "net/socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace net = velmo::net;

int socket_connect4(int s, const char ip[4], uint16 port) {
  sockaddr_in sa = net::address4(ip, port);
  return connect(s, net::any(&sa), sizeof sa);
}

int socket_connected(int s) {
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  if (getpeername(s, net::any(&sa), &len) == 0) return 1;
  // Reading from a socket whose connection failed returns that failure,
  // which leaves the reason in errno for the caller.
  char scratch;
  ssize_t r = read(s, &scratch, 1);
  (void)r;
  return 0;
}

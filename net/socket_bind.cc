/*
 * Binds IPv4 sockets, with or without address reuse, and sizes a socket's receive buffer.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

#include <sys/socket.h>

namespace net = velmo::net;

int socket_bind4(int s, const char ip[4], uint16 port) {
  sockaddr_in sa = net::address4(ip, port);
  return bind(s, net::any(&sa), sizeof sa);
}

int socket_bind4_reuse(int s, const char ip[4], uint16 port) {
  int on = 1;
  // Set before bind, which is the call that consults it. The result is ignored, so only bind
  // decides what the caller sees.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return socket_bind4(s, ip, port);
}

void socket_tryreservein(int s, int size) {
  while (size >= 1024) {
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0) return;
    // The step is at least 32 here, so the loop ends: 1024 drops to 992 and stops.
    size -= size >> 5;
  }
}

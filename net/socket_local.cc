/*
 * Reads back a socket's own IPv4 address and port from the system.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

#include <sys/socket.h>

int socket_local4(int s, char ip[4], uint16 *port) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (getsockname(s, velmo::net::any(&sa), &len) == -1) return -1;
  // Reached only after getsockname succeeds, so on -1 the caller's ip and port are unchanged.
  byte_copy(ip, 4, reinterpret_cast<const char *>(&sa.sin_addr));
  uint16_unpack_big(reinterpret_cast<const char *>(&sa.sin_port), port);
  return 0;
}

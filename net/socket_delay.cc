/*
 * Turns off Nagle's algorithm, so small writes need not wait for earlier data to be acknowledged.
 */
#include "net/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

int socket_tcpnodelay(int s) {
  int on = 1;
  return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

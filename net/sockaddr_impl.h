#ifndef VELMO_NET_SOCKADDR_IMPL_H
#define VELMO_NET_SOCKADDR_IMPL_H

// The system's address records, built the one way every operation here
// needs them: all bytes zero but family, big-endian port and address (no
// flow label, no scope), and read back into bytes and a plain port.

#include "base/byte.h"
#include "base/uint16.h"
#include "unix/ndelay.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velmo::net {

static_assert(sizeof(sockaddr_in) == 16);
static_assert(sizeof(sockaddr_in6) == 28);

inline sockaddr_in address4(const char ip[4], uint16 port) {
  sockaddr_in sa;
  byte_zero(reinterpret_cast<char *>(&sa), sizeof sa);
  sa.sin_family = AF_INET;
  uint16_pack_big(reinterpret_cast<char *>(&sa.sin_port), port);
  byte_copy(reinterpret_cast<char *>(&sa.sin_addr), 4, ip);
  return sa;
}

inline sockaddr_in6 address6(const char ip[16], uint16 port) {
  sockaddr_in6 sa;
  byte_zero(reinterpret_cast<char *>(&sa), sizeof sa);
  sa.sin6_family = AF_INET6;
  uint16_pack_big(reinterpret_cast<char *>(&sa.sin6_port), port);
  byte_copy(reinterpret_cast<char *>(&sa.sin6_addr), 16, ip);
  return sa;
}

inline void unaddress6(const sockaddr_in6 &sa, char ip[16], uint16 *port) {
  byte_copy(ip, 16, reinterpret_cast<const char *>(&sa.sin6_addr));
  uint16_unpack_big(reinterpret_cast<const char *>(&sa.sin6_port), port);
}

template <typename Address> sockaddr *any(Address *sa) { return reinterpret_cast<sockaddr *>(sa); }

// A new non-blocking socket, or -1 with errno.
// Non-blocking from the start: one system call, where a DNS query makes a
// socket for every question.
inline int open_socket(int domain, int type) { return socket(domain, type | SOCK_NONBLOCK, 0); }

// Connects s to the address within the given seconds (timeoutconn and
// timeoutconn6 differ only in the address record).
int connect_within(int s, const sockaddr *sa, socklen_t len, int timeout);

} // namespace velmo::net

#endif

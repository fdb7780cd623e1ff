#ifndef VELMO_NET_SOCKADDR_IMPL_H
#define VELMO_NET_SOCKADDR_IMPL_H

// The system's IPv4 address record, built the one way every operation here
// needs it: all bytes zero but family, big-endian port and address.

#include "base/byte.h"
#include "base/uint16.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace velmo::net {

static_assert(sizeof(sockaddr_in) == 16);

inline sockaddr_in address4(const char ip[4], uint16 port) {
  sockaddr_in sa;
  byte_zero(reinterpret_cast<char *>(&sa), sizeof sa);
  sa.sin_family = AF_INET;
  uint16_pack_big(reinterpret_cast<char *>(&sa.sin_port), port);
  byte_copy(reinterpret_cast<char *>(&sa.sin_addr), 4, ip);
  return sa;
}

inline sockaddr *any(sockaddr_in *sa) { return reinterpret_cast<sockaddr *>(sa); }

} // namespace velmo::net

#endif

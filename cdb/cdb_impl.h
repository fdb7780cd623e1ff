#ifndef VELMO_CDB_CDB_IMPL_H
#define VELMO_CDB_CDB_IMPL_H

// What the reader and the writer of the database format share.

#include "base/uint32.h"

#include <cstdint>

namespace velmo::cdb {

constexpr uint32 header_size = 2048;
// Positions are 32 bits, so no byte of a database lies beyond this one.
constexpr std::uint64_t last_byte = 0xffffffffu;

constexpr uint32 hashadd(uint32 h, unsigned char c) { return (h + (h << 5)) ^ c; }

constexpr uint32 hash(const char *buf, unsigned int len) {
  uint32 h = 5381;
  for (unsigned int i = 0; i < len; ++i) h = hashadd(h, static_cast<unsigned char>(buf[i]));
  return h;
}

inline uint32 unpack(const char *b) {
  auto u = [b](int i) { return static_cast<uint32>(static_cast<unsigned char>(b[i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

inline void pack(char *b, uint32 u) {
  b[0] = static_cast<char>(u);
  b[1] = static_cast<char>(u >> 8);
  b[2] = static_cast<char>(u >> 16);
  b[3] = static_cast<char>(u >> 24);
}

static_assert(hash("", 0) == 5381);

} // namespace velmo::cdb

#endif

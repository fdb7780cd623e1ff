#ifndef VELMO_CDB_CDB_IMPL_H
#define VELMO_CDB_CDB_IMPL_H

// What the reader and the writer of the database format share.

#include "base/uint32_impl.h"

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

// Every number in the file is a little-endian 32-bit field.
inline uint32 unpack(const char *b) { return le32::get(b); }
inline void pack(char *b, uint32 u) { le32::put(b, u); }

static_assert(hash("", 0) == 5381);

} // namespace velmo::cdb

#endif

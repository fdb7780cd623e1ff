#ifndef VELMO_BASE_UINT32_IMPL_H
#define VELMO_BASE_UINT32_IMPL_H

// Little-endian 32-bit fields, as the database and table formats store them.

#include "base/uint32.h"

namespace velmo::le32 {

constexpr uint32 get(const char *b) {
  auto u = [b](int i) { return static_cast<uint32>(static_cast<unsigned char>(b[i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

constexpr void put(char *b, uint32 u) {
  b[0] = static_cast<char>(u);
  b[1] = static_cast<char>(u >> 8);
  b[2] = static_cast<char>(u >> 16);
  b[3] = static_cast<char>(u >> 24);
}

} // namespace velmo::le32

#endif

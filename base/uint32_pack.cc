/*
 * Stores numbers in four bytes, little-endian through le32::put, big-endian by filling from the
 * end.
 */
#include "base/uint32_impl.h"

void uint32_pack(char s[4], uint32 u) { velmo::le32::put(s, u); }

void uint32_pack_big(char s[4], uint32 u) {
  for (int i = 4 - 1; i >= 0; --i, u = static_cast<uint32>(u >> 8))
    s[i] = static_cast<char>(u & 255);
}

/*
 * Reads numbers from four bytes: 1 2 3 4 gives 0x04030201, or big-endian 0x01020304.
 */
#include "base/uint32_impl.h"

void uint32_unpack(const char s[4], uint32 *u) { *u = velmo::le32::get(s); }

void uint32_unpack_big(const char s[4], uint32 *u) {
  uint32 result = 0;
  for (int i = 0; i < 4; ++i)
    result = static_cast<uint32>((result << 8) | static_cast<unsigned char>(s[i]));
  *u = result;
}

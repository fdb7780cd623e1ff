#include "base/uint32.h"

void uint32_unpack(const char s[4], uint32 *u) {
  uint32 result = 0;
  for (int i = 4 - 1; i >= 0; --i)
    result = static_cast<uint32>((result << 8) | static_cast<unsigned char>(s[i]));
  *u = result;
}

void uint32_unpack_big(const char s[4], uint32 *u) {
  uint32 result = 0;
  for (int i = 0; i < 4; ++i)
    result = static_cast<uint32>((result << 8) | static_cast<unsigned char>(s[i]));
  *u = result;
}

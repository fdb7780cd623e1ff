/*
 * Shifts the bytes in from the most significant one; the unsigned char cast keeps a byte like 0xff
 * from sign-extending over the higher bits.
 */
#include "base/uint16.h"

void uint16_unpack(const char s[2], uint16 *u) {
  uint16 result = 0;
  for (int i = 2 - 1; i >= 0; --i)
    result = static_cast<uint16>((result << 8) | static_cast<unsigned char>(s[i]));
  *u = result;
}

void uint16_unpack_big(const char s[2], uint16 *u) {
  uint16 result = 0;
  for (int i = 0; i < 2; ++i)
    result = static_cast<uint16>((result << 8) | static_cast<unsigned char>(s[i]));
  *u = result;
}

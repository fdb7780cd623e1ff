/*
 * Peels off the low byte each round: 0x1234 is stored as 34 12, or big-endian as 12 34.
 */
#include "base/uint16.h"

void uint16_pack(char s[2], uint16 u) {
  for (int i = 0; i < 2; ++i, u = static_cast<uint16>(u >> 8)) s[i] = static_cast<char>(u & 255);
}

void uint16_pack_big(char s[2], uint16 u) {
  for (int i = 2 - 1; i >= 0; --i, u = static_cast<uint16>(u >> 8))
    s[i] = static_cast<char>(u & 255);
}

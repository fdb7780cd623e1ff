#include "base/uint32.h"

void uint32_pack(char s[4], uint32 u) {
  for (int i = 0; i < 4; ++i, u = static_cast<uint32>(u >> 8)) s[i] = static_cast<char>(u & 255);
}

void uint32_pack_big(char s[4], uint32 u) {
  for (int i = 4 - 1; i >= 0; --i, u = static_cast<uint32>(u >> 8))
    s[i] = static_cast<char>(u & 255);
}

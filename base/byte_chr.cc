#include "base/byte.h"

#include <cstring>

unsigned int byte_chr(const char *s, unsigned int n, int c) {
  if (n == 0) return 0;
  const void *hit = std::memchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}

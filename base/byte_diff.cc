#include "base/byte.h"

#include <cstring>

// memcmp finds equal stretches fastest; only the block holding the first
// difference is walked byte by byte to return the byte difference itself.
int byte_diff(const char *s, unsigned int n, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  constexpr unsigned int block = 64;
  while (n >= block) {
    if (std::memcmp(a, b, block) != 0) break;
    a += block;
    b += block;
    n -= block;
  }
  if (n > block) n = block;
  for (unsigned int i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

#include "base/byte.h"

#include <cstdint>
#include <cstring>

// memcmp tells fastest whether the areas are equal, but only the sign of a
// difference is promised; the first unequal byte is then found by words.
int byte_diff(const char *s, unsigned int n, const char *t) {
  if (n == 0 || std::memcmp(s, t, n) == 0) return 0;
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  unsigned int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      // Byte order decides which end of the word holds the first byte.
      unsigned int at = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                            ? static_cast<unsigned int>(__builtin_ctzll(x ^ y)) / 8
                            : static_cast<unsigned int>(__builtin_clzll(x ^ y)) / 8;
      return static_cast<int>(a[i + at]) - static_cast<int>(b[i + at]);
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

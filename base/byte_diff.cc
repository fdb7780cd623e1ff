#include "base/byte.h"

#include <cstdint>
#include <cstring>

namespace {

int at(const char *s, const char *t, unsigned int i) {
  return static_cast<int>(static_cast<unsigned char>(s[i])) -
         static_cast<int>(static_cast<unsigned char>(t[i]));
}

// The first unequal byte, found by words.
unsigned int first_unequal_words(const char *s, unsigned int n, const char *t) {
  unsigned int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, s + i, 8);
    std::memcpy(&y, t + i, 8);
    if (x != y)
      return i + static_cast<unsigned int>(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                                               ? __builtin_ctzll(x ^ y)
                                               : __builtin_clzll(x ^ y)) /
                     8;
  }
  while (i < n && s[i] == t[i]) ++i;
  return i;
}

} // namespace

// memcmp tells fastest whether the areas are equal, but promises only the
// sign of a difference; the first unequal byte is then found by words.
int byte_diff(const char *s, unsigned int n, const char *t) {
  if (n < 16) {
    for (unsigned int i = 0; i < n; ++i)
      if (s[i] != t[i]) return at(s, t, i);
    return 0;
  }
  if (std::memcmp(s, t, n) == 0) return 0;
  return at(s, t, first_unequal_words(s, n, t));
}

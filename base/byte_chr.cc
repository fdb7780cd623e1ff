#include "base/byte.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

unsigned int byte_chr(const char *s, unsigned int n, int c) {
#if defined(__SSE2__)
  // Short areas are searched here, sixteen bytes a step, sparing the call
  // into the C library; long ones go to its memchr.
  if (n >= 16 && n <= 128) {
    const __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    unsigned int i = 0;
    for (; i + 16 <= n; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
      if (unsigned int m = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))))
        return i + static_cast<unsigned int>(__builtin_ctz(m));
    }
    if (i < n) { // the last sixteen bytes, overlapping what was searched
      unsigned int j = n - 16;
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + j));
      unsigned int m = static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)));
      m >>= i - j;
      if (m) return i + static_cast<unsigned int>(__builtin_ctz(m));
    }
    return n;
  }
  if (n < 16) {
    for (unsigned int i = 0; i < n; ++i)
      if (s[i] == static_cast<char>(c)) return i;
    return n;
  }
#endif
  if (n == 0) return 0;
  const void *hit = std::memchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}

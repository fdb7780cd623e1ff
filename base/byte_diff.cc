#include "base/byte.h"
#include "base/simd_impl.h"

#include <cstdint>
#include <cstring>

namespace {

int at(const char *s, const char *t, unsigned int i) {
  return static_cast<int>(static_cast<unsigned char>(s[i])) -
         static_cast<int>(static_cast<unsigned char>(t[i]));
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) unsigned int first_unequal_avx2(const char *s, unsigned int n,
                                                                 const char *t) {
  return velmo::simd::first32(n, [&](unsigned int i) __attribute__((target("avx2"))) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + i));
    return ~static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
  });
}

unsigned int first_unequal_sse2(const char *s, unsigned int n, const char *t) {
  return velmo::simd::first16(n, [&](unsigned int i) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
    return ~static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xffffu;
  });
}

#endif

// The first unequal byte, found by words, once memcmp has said there is one.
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

// Short areas are compared here; long ones by memcmp, which tells fastest
// whether they are equal but promises only the sign of a difference.
int byte_diff(const char *s, unsigned int n, const char *t) {
  unsigned int i;
#if defined(__x86_64__)
  if (n >= 16 && n <= 512) {
    i = n >= 32 && velmo::simd::avx2() ? first_unequal_avx2(s, n, t) : first_unequal_sse2(s, n, t);
    return i < n ? at(s, t, i) : 0;
  }
#endif
  if (n < 16) {
    for (i = 0; i < n; ++i)
      if (s[i] != t[i]) return at(s, t, i);
    return 0;
  }
  if (std::memcmp(s, t, n) == 0) return 0;
  return at(s, t, first_unequal_words(s, n, t));
}

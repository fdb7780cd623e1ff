#ifndef VELMO_BASE_CASE_IMPL_H
#define VELMO_BASE_CASE_IMPL_H

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmo::casefold {

inline unsigned char lower(unsigned char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<unsigned char>(c + 32) : c;
}

#if defined(__x86_64__)

// Bytes of a and b that differ other than by letter case: they agree when
// equal, or when they differ only in the 0x20 bit and a is a letter. The
// letter test is a signed compare after shifting 'a'..'z' to the bottom.
#define VELMO_UNLIKE(P, S, a, b)                                                                   \
  P##_andnot_##S(P##_and_##S(P##_cmpgt_epi8(P##_set1_epi8(-128 + 26),                              \
                                            P##_add_epi8(P##_or_##S((a), P##_set1_epi8(32)),       \
                                                         P##_set1_epi8(128 - 'a'))),               \
                             P##_set1_epi8(32)),                                                   \
                 P##_xor_##S((a), (b)))

__attribute__((target("avx2"))) inline __m256i unlike256(__m256i x, __m256i y) {
  return VELMO_UNLIKE(_mm256, si256, x, y);
}

__attribute__((target("avx2"))) inline unsigned int
same_prefix_avx2(const unsigned char *a, const unsigned char *b, unsigned int n) {
  unsigned int i = 0;
  for (; i + 128 <= n; i += 128) {
    __m256i d = _mm256_setzero_si256();
    for (unsigned int k = 0; k < 128; k += 32) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i + k));
      __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + k));
      d = _mm256_or_si256(d, VELMO_UNLIKE(_mm256, si256, x, y));
    }
    if (!_mm256_testz_si256(d, d)) break;
  }
  return i;
}

inline __m128i unlike(__m128i x, __m128i y) { return VELMO_UNLIKE(_mm, si128, x, y); }

inline __m128i unlike_sse2(const unsigned char *a, const unsigned char *b) {
  return unlike(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
}

// One bit for each of the 16 bytes that differ other than by letter case.
inline unsigned int unlike_mask(__m128i d) {
  return static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128()))) ^
         0xffffu;
}

inline bool none(__m128i d) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xffff;
}

inline unsigned int same_prefix_sse2(const unsigned char *a, const unsigned char *b,
                                     unsigned int n) {
  unsigned int i = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i d = _mm_or_si128(
        _mm_or_si128(unlike_sse2(a + i, b + i), unlike_sse2(a + i + 16, b + i + 16)),
        _mm_or_si128(unlike_sse2(a + i + 32, b + i + 32), unlike_sse2(a + i + 48, b + i + 48)));
    if (!none(d)) break;
  }
  for (; i + 16 <= n; i += 16)
    if (!none(unlike_sse2(a + i, b + i))) break;
  return i;
}

#undef VELMO_UNLIKE

// A length of the two areas, a multiple of 16, over which they are known to
// agree without regard to letter case.
inline unsigned int same_prefix(const unsigned char *a, const unsigned char *b, unsigned int n) {
  unsigned int i = 0;
  if (n >= 128 && __builtin_cpu_supports("avx2")) i = same_prefix_avx2(a, b, n);
  return i + same_prefix_sse2(a + i, b + i, n - i);
}

#else

inline unsigned int same_prefix(const unsigned char *, const unsigned char *, unsigned int) {
  return 0;
}

#endif

} // namespace velmo::casefold

#endif

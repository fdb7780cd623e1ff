#include "base/byte.h"
#include "base/simd_impl.h"

#include <cstring>

#if defined(__x86_64__)

namespace {

__attribute__((target("avx2"))) unsigned int chr_avx2(const char *s, unsigned int n, char c) {
  const __m256i needle = _mm256_set1_epi8(c);
  auto mask = [&](unsigned int i) __attribute__((target("avx2"))) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
    return static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, needle)));
  };
  // Sixty-four bytes a step while they last, then 32, then an overlapping tail.
  unsigned int i = 0;
  for (; i + 64 <= n; i += 64) {
    unsigned long long m = mask(i) | static_cast<unsigned long long>(mask(i + 32)) << 32;
    if (m) return i + static_cast<unsigned int>(__builtin_ctzll(m));
  }
  for (; i + 32 <= n; i += 32)
    if (unsigned int m = mask(i)) return i + static_cast<unsigned int>(__builtin_ctz(m));
  if (i < n) { // the last 32 bytes, overlapping what was searched (n >= 32)
    unsigned int j = n - 32;
    if (unsigned int m = mask(j) >> (i - j)) return i + static_cast<unsigned int>(__builtin_ctz(m));
  }
  return n;
}

unsigned int chr_sse2(const char *s, unsigned int n, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  return velmo::simd::first16(n, [&](unsigned int i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    return static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)));
  });
}

} // namespace

#endif

// Areas up to a few hundred bytes are searched here, sparing the call into
// the C library; longer ones go to its memchr.
unsigned int byte_chr(const char *s, unsigned int n, int c) {
#if defined(__x86_64__)
  if (n < 16) {
    for (unsigned int i = 0; i < n; ++i)
      if (s[i] == static_cast<char>(c)) return i;
    return n;
  }
  if (n <= 512) {
    if (n >= 32 && velmo::simd::avx2()) return chr_avx2(s, n, static_cast<char>(c));
    return chr_sse2(s, n, static_cast<char>(c));
  }
#endif
  if (n == 0) return 0;
  const void *hit = std::memchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}

/*
 * Compares two counted areas after folding A to Z and returns the difference of the first folded
 * bytes that differ, or 0. The entry point chooses by processor, and the plain path then chooses
 * by length. The vector code here only locates the first unlike byte; the result is then computed
 * from the two bytes at that index, so the plain paths agree on the number returned.
 */
#include "base/case.h"
#include "base/case_impl.h"
#include "base/simd_impl.h"

#include <cstdint>

using velmo::casefold::lower;

namespace {

// Folded values are subtracted as unsigned bytes: '[' against 'A' gives 91 - 97 = -6.
int diff_at(const unsigned char *a, const unsigned char *b, unsigned int i) {
  return static_cast<int>(lower(a[i])) - static_cast<int>(lower(b[i]));
}

int diff_from(const unsigned char *a, const unsigned char *b, unsigned int i, unsigned int n) {
  for (; i < n; ++i) {
    unsigned char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}

#if defined(__x86_64__)

using velmo::casefold::unlike;
using velmo::casefold::unlike_mask;

// 4 <= n < 16: the first and the last k bytes side by side in one vector,
// overlapping in the middle; the first unlike byte of the first half comes
// before any of the second.
template <typename W>
int diff_short(const unsigned char *a, const unsigned char *b, unsigned int n) {
  constexpr unsigned int k = sizeof(W);
  // The first argument fills the high half, so mask bits 0 to 7 stand for the head and 8 to 15 for
  // the tail.
  __m128i x = _mm_set_epi64x(static_cast<long long>(velmo::simd::load<W>(a + n - k)),
                             static_cast<long long>(velmo::simd::load<W>(a)));
  __m128i y = _mm_set_epi64x(static_cast<long long>(velmo::simd::load<W>(b + n - k)),
                             static_cast<long long>(velmo::simd::load<W>(b)));
  unsigned int m = unlike_mask(unlike(x, y)) & (k == 8 ? 0xffffu : 0x0f0fu);
  if (!m) return 0;
  unsigned int bit = static_cast<unsigned int>(__builtin_ctz(m));
  // Tail bits count from n - k: with n = 6 and k = 4, bit 9 is byte 6 - 4 + 1 = 3.
  return diff_at(a, b, bit < 8 ? bit : n - k + (bit - 8));
}

// n >= 16: blocks of 16, the last one overlapping the one before.
__attribute__((noinline)) int diff_sse2(const unsigned char *a, const unsigned char *b,
                                        unsigned int n) {
  unsigned int i = n >= 64 ? velmo::casefold::same_prefix_sse2(a, b, n) : 0;
  for (;; i += 16) {
    if (i >= n) return 0;
    unsigned int j = i + 16 <= n ? i : n - 16;
    // In the last block j may lie below i, and the shift drops bytes already found alike: n = 20
    // and i = 16 give j = 4 and a shift of 12, so bit 0 is byte 16 again.
    unsigned int m = unlike_mask(velmo::casefold::unlike_sse2(a + j, b + j)) >> (i - j);
    if (m) return diff_at(a, b, i + static_cast<unsigned int>(__builtin_ctz(m)));
  }
}

// n >= 32: long equal stretches 128 bytes a step, then blocks of 32.
__attribute__((noinline, target("avx2"))) int diff_avx2(const unsigned char *a,
                                                        const unsigned char *b, unsigned int n) {
  unsigned int i = n >= 128 ? velmo::casefold::same_prefix_avx2(a, b, n) : 0;
  for (;; i += 32) {
    if (i >= n) return 0;
    unsigned int j = i + 32 <= n ? i : n - 32;
    __m256i d =
        velmo::casefold::unlike256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + j)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + j)));
    unsigned int m = ~static_cast<unsigned int>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(d, _mm256_setzero_si256())));
    m >>= i - j;
    if (m) return diff_at(a, b, i + static_cast<unsigned int>(__builtin_ctz(m)));
  }
}

#endif

// Without AVX-512.
__attribute__((noinline)) int diff_plain(const char *s, unsigned int n, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
#if defined(__x86_64__)
  // Both block loops step back to n - 16 or n - 32 for the tail, which would wrap around for
  // shorter areas.
  if (n >= 16)
    return n >= 32 && __builtin_cpu_supports("avx2") ? diff_avx2(a, b, n) : diff_sse2(a, b, n);
  if (n >= 8) return diff_short<std::uint64_t>(a, b, n);
  if (n >= 4) return diff_short<std::uint32_t>(a, b, n);
#endif
  return diff_from(a, b, 0, n);
}

} // namespace

int case_diffb(const char *s, unsigned int n, const char *t) {
#if defined(__x86_64__)
  if (__builtin_expect(velmo::simd::avx512(), 1)) return velmo::simd::case_diff_avx512(s, n, t);
#endif
  return diff_plain(s, n, t);
}

#include "base/byte.h"
#include "base/simd_impl.h"

#include <cstdint>

// memcmp promises only the sign of a difference, and asking it first costs
// a second pass over areas that differ late; so the first unequal byte is
// found here in one pass, with the loads memcmp itself would make.

namespace {

int at(const char *s, const char *t, unsigned int i) {
  return static_cast<int>(static_cast<unsigned char>(s[i])) -
         static_cast<int>(static_cast<unsigned char>(t[i]));
}

// sizeof(W) <= n <= 2 * sizeof(W): the first and the last word, which overlap.
template <typename W> int diff_words(const char *s, unsigned int n, const char *t) {
  constexpr unsigned int k = sizeof(W);
  auto first = [](W x, W y) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
      return static_cast<unsigned int>(__builtin_ctzll(x ^ y)) / 8;
    else
      return static_cast<unsigned int>(__builtin_clzll(x ^ y)) / 8 - (8 - k);
  };
  W x = velmo::simd::load<W>(s), y = velmo::simd::load<W>(t);
  if (x != y) return at(s, t, first(x, y));
  x = velmo::simd::load<W>(s + n - k);
  y = velmo::simd::load<W>(t + n - k);
  if (x != y) return at(s, t, n - k + first(x, y));
  return 0;
}

// n <= 16.
inline int diff_short(const char *s, unsigned int n, const char *t) {
  if (n >= 8) return diff_words<std::uint64_t>(s, n, t);
  if (n >= 4) return diff_words<std::uint32_t>(s, n, t);
  for (unsigned int i = 0; i < n; ++i)
    if (s[i] != t[i]) return at(s, t, i);
  return 0;
}

#if defined(__x86_64__)

// n >= 32, in the manner of the C library's memcmp: areas up to 128 bytes
// as two or four blocks of 32 from both ends, overlapping in the middle;
// longer ones 128 bytes a step, the rest as the last 128 bytes. A block
// further on is looked at only where the blocks before it are equal, so
// its first unequal byte is the areas' first.
__attribute__((noinline, target("avx2"))) int diff_avx2(const char *s, unsigned int n,
                                                        const char *t) {
  auto eq = [&](unsigned int i) __attribute__((target("avx2"))) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + i)));
  };
  auto ne = [](__m256i e) __attribute__((target("avx2"))) {
    return static_cast<std::uint32_t>(~_mm256_movemask_epi8(e));
  };
  // The first unequal byte of two blocks of 32 at i and j (i <= j, j <= i + 32).
  auto two = [&](unsigned int i, unsigned int j) __attribute__((target("avx2"))) {
    std::uint32_t a = ne(eq(i)), b = ne(eq(j));
    if (a) return at(s, t, i + static_cast<unsigned int>(__builtin_ctz(a)));
    if (b) return at(s, t, j + static_cast<unsigned int>(__builtin_ctz(b)));
    return 0;
  };
  // Of four blocks from i (128 bytes); known to differ when `differs`.
  auto four = [&](unsigned int i, __m256i e0, __m256i e1, __m256i e2, __m256i e3)
      __attribute__((target("avx2"))) {
    std::uint64_t low = ne(e0) | std::uint64_t{ne(e1)} << 32;
    if (low) return at(s, t, i + static_cast<unsigned int>(__builtin_ctzll(low)));
    std::uint64_t high = ne(e2) | std::uint64_t{ne(e3)} << 32;
    if (high) return at(s, t, i + 64 + static_cast<unsigned int>(__builtin_ctzll(high)));
    return 0;
  };
  if (n <= 64) return two(0, n - 32);
  if (n <= 128) {
    std::uint64_t low = ne(eq(0)) | std::uint64_t{ne(eq(32))} << 32;
    if (low) return at(s, t, static_cast<unsigned int>(__builtin_ctzll(low)));
    std::uint64_t high = ne(eq(n - 64)) | std::uint64_t{ne(eq(n - 32))} << 32;
    if (high) return at(s, t, n - 64 + static_cast<unsigned int>(__builtin_ctzll(high)));
    return 0;
  }
  unsigned int i = 0;
  for (; i + 128 <= n; i += 128) {
    __m256i e0 = eq(i), e1 = eq(i + 32), e2 = eq(i + 64), e3 = eq(i + 96);
    __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
    if (static_cast<std::uint32_t>(_mm256_movemask_epi8(all)) != 0xffffffffu)
      return four(i, e0, e1, e2, e3);
  }
  if (i == n) return 0;
  i = n - 128;
  return four(i, eq(i), eq(i + 32), eq(i + 64), eq(i + 96));
}

__attribute__((noinline)) int diff_sse2(const char *s, unsigned int n, const char *t) {
  unsigned int i = velmo::simd::first16(n, [&](unsigned int k) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + k));
    return static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) ^ 0xffffu;
  });
  return i < n ? at(s, t, i) : 0;
}

#else

int diff_long(const char *s, unsigned int n, const char *t) {
  unsigned int i = 0;
  for (; i + 8 <= n; i += 8)
    if (int d = diff_words<std::uint64_t>(s + i, 8, t + i)) return d;
  for (; i < n; ++i)
    if (s[i] != t[i]) return at(s, t, i);
  return 0;
}

#endif

// Without AVX-512.
__attribute__((noinline)) int diff_plain(const char *s, unsigned int n, const char *t) {
  if (n > 16) {
#if defined(__x86_64__)
    if (n < 32) { // two blocks of 16 from both ends
      auto ne = [&](unsigned int i) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        return static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) ^ 0xffffu;
      };
      unsigned int m = ne(0) | ne(n - 16) << 16;
      if (!m) return 0;
      unsigned int bit = static_cast<unsigned int>(__builtin_ctz(m));
      return at(s, t, bit < 16 ? bit : n - 32 + bit);
    }
    return velmo::simd::avx2() ? diff_avx2(s, n, t) : diff_sse2(s, n, t);
#else
    return diff_long(s, n, t);
#endif
  }
  return diff_short(s, n, t);
}

} // namespace

// Up to 16 bytes, two overlapping words: ahead of a masked vector load,
// whose mask and result take longer to come through.
int byte_diff(const char *s, unsigned int n, const char *t) {
  if (n <= 16) return diff_short(s, n, t);
#if defined(__x86_64__)
  if (__builtin_expect(velmo::simd::avx512(), 1)) return velmo::simd::diff_avx512(s, n, t);
#endif
  return diff_plain(s, n, t);
}

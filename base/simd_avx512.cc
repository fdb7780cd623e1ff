// The byte routines for processors with AVX-512, chosen at each call by
// byte_diff, byte_chr and case_diffb. Built with GCC, this file keeps off
// the vector registers 0 to 15 (see CMakeLists.txt and simd_impl.h).
#include "base/simd_impl.h"

#if defined(__x86_64__)

#include <cstdint>
#include <cstring>

namespace velmo::simd {

namespace {

// The mask of the first n bytes of a vector, n <= 64.
VELMO_AVX512 inline std::uint64_t first_bytes(unsigned int n) { return _bzhi_u64(~0ull, n); }

VELMO_AVX512 inline unsigned int first(std::uint64_t m) {
  return static_cast<unsigned int>(__builtin_ctzll(m));
}

VELMO_AVX512 inline __m256i load32(const char *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// x with the capital letters A to Z made small.
VELMO_AVX512 inline __m512i fold(__m512i x) {
  __mmask64 capital =
      _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('A')), _mm512_set1_epi8(26));
  return _mm512_mask_add_epi8(x, capital, x, _mm512_set1_epi8(32));
}

VELMO_AVX512 inline __m256i fold(__m256i x) {
  __mmask32 capital =
      _mm256_cmplt_epu8_mask(_mm256_sub_epi8(x, _mm256_set1_epi8('A')), _mm256_set1_epi8(26));
  return _mm256_mask_add_epi8(x, capital, x, _mm256_set1_epi8(32));
}

// The difference of byte i of two vectors of folded bytes: taken from the
// vectors themselves, which is quicker than folding the two bytes again.
template <typename V> VELMO_AVX512 inline int byte_difference(V x, V y, unsigned int i) {
  unsigned char a[sizeof(V)], b[sizeof(V)];
  std::memcpy(a, &x, sizeof a);
  std::memcpy(b, &y, sizeof b);
  return static_cast<int>(a[i]) - static_cast<int>(b[i]);
}

} // namespace

// Up to 32 bytes in one masked 32-byte load (a wider load is more likely to
// cross into a second cache line, which costs as much as the comparison),
// up to 64 in one masked 64-byte load; up to 256 as blocks of 32 from both
// ends, overlapping in the middle, each with its own test (faster there
// than combining them); longer areas 256 bytes a step, then blocks of 64,
// the last overlapping the one before. A block is looked at only where the
// blocks before it are equal, so its first unequal byte is the areas'.
VELMO_AVX512 int diff_avx512(const char *s, unsigned int n, const char *t) {
  auto at = [&](unsigned int i) {
    return static_cast<int>(static_cast<unsigned char>(s[i])) -
           static_cast<int>(static_cast<unsigned char>(t[i]));
  };
  auto ne32 = [&](unsigned int i) VELMO_AVX512 {
    return static_cast<std::uint64_t>(_mm256_cmpneq_epu8_mask(load32(s + i), load32(t + i)));
  };
  auto ne = [&](unsigned int i) VELMO_AVX512 {
    return static_cast<std::uint64_t>(
        _mm512_cmpneq_epu8_mask(_mm512_loadu_si512(s + i), _mm512_loadu_si512(t + i)));
  };
  std::uint64_t m;
  if (n <= 32) {
    __mmask32 k = static_cast<__mmask32>(first_bytes(n));
    m = _mm256_mask_cmpneq_epu8_mask(k, _mm256_maskz_loadu_epi8(k, s),
                                     _mm256_maskz_loadu_epi8(k, t));
    return m ? at(first(m)) : 0;
  }
  if ((m = ne32(0))) return at(first(m));
  if (n <= 64) return (m = ne32(n - 32)) ? at(n - 32 + first(m)) : 0;
  if ((m = ne32(32))) return at(32 + first(m));
  if (n <= 128) {
    if ((m = ne32(n - 64))) return at(n - 64 + first(m));
    return (m = ne32(n - 32)) ? at(n - 32 + first(m)) : 0;
  }
  if ((m = ne32(64))) return at(64 + first(m));
  if ((m = ne32(96))) return at(96 + first(m));
  if (n <= 256) {
    if ((m = ne32(n - 128))) return at(n - 128 + first(m));
    if ((m = ne32(n - 96))) return at(n - 96 + first(m));
    if ((m = ne32(n - 64))) return at(n - 64 + first(m));
    return (m = ne32(n - 32)) ? at(n - 32 + first(m)) : 0;
  }
  unsigned int i = 128;
  for (; i + 256 <= n; i += 256) {
    auto x = [&](unsigned int k) VELMO_AVX512 {
      return _mm512_xor_si512(_mm512_loadu_si512(s + k), _mm512_loadu_si512(t + k));
    };
    __m512i a = x(i), b = x(i + 64), c = x(i + 128), d = x(i + 192);
    __m512i any = _mm512_ternarylogic_epi32(_mm512_or_si512(a, b), c, d, 0xfe); // a|b|c|d
    if (_mm512_test_epi8_mask(any, any)) {
      if ((m = _mm512_test_epi8_mask(a, a))) return at(i + first(m));
      if ((m = _mm512_test_epi8_mask(b, b))) return at(i + 64 + first(m));
      if ((m = _mm512_test_epi8_mask(c, c))) return at(i + 128 + first(m));
      return at(i + 192 + first(_mm512_test_epi8_mask(d, d)));
    }
  }
  for (; i + 64 <= n; i += 64)
    if ((m = ne(i))) return at(i + first(m));
  if (i == n) return 0;
  return (m = ne(n - 64)) ? at(n - 64 + first(m)) : 0;
}

// The first set bit of four masks of consecutive blocks at i, j, k and l,
// of which at least one has a bit set; each block counts only where the
// blocks before it have none. Worked out without branches, which the
// position of a match (the length of a line, say) would make unpredictable.
VELMO_AVX512 inline unsigned int first4(__mmask64 a, __mmask64 b, __mmask64 c, __mmask64 d,
                                        unsigned int i, unsigned int j, unsigned int k,
                                        unsigned int l) {
  auto tz = [](__mmask64 m) VELMO_AVX512 { return static_cast<unsigned int>(_tzcnt_u64(m)); };
  auto unless = [](__mmask64 m, unsigned int v) { return v & (0u - (m == 0)); };
  // A later block's index replaces an earlier one's only where that is 0.
  unsigned int r = l + tz(d);
  r = k + tz(c) + unless(c, r - k - 64);
  r = j + tz(b) + unless(b, r - j - 64);
  return i + tz(a) + unless(a, r - i - 64);
}

// Up to 32 and 64 bytes in one masked load, as above; up to 256 as blocks
// of 64 from both ends, and longer areas first as four blocks from the
// start, each time all four tested together. Then from the 64-byte
// boundary that ends what was searched, four aligned blocks a step (an
// aligned load never spans two cache lines), and the rest in blocks and a
// masked load, which reads no byte past the area.
VELMO_AVX512 unsigned int chr_avx512(const char *s, unsigned int n, int c) {
  if (n <= 32) {
    __mmask32 k = static_cast<__mmask32>(first_bytes(n));
    std::uint32_t m = _mm256_mask_cmpeq_epi8_mask(k, _mm256_maskz_loadu_epi8(k, s),
                                                  _mm256_set1_epi8(static_cast<char>(c)));
    return m ? first(m) : n;
  }
  const __m512i needle = _mm512_set1_epi8(static_cast<char>(c));
  auto eq = [&](unsigned int i)
                VELMO_AVX512 { return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(s + i), needle); };
  __mmask64 m;
  unsigned int i = 0;
  if (n > 128) {
    unsigned int j = n > 256 ? 128 : n - 128;
    __mmask64 a = eq(0), b = eq(64), c2 = eq(j), d = eq(j + 64);
    if (!_kortestz_mask64_u8(_kor_mask64(a, b), _kor_mask64(c2, d)))
      return first4(a, b, c2, d, 0, 64, j, j + 64);
    if (n <= 256) return n;
    const char *p = reinterpret_cast<const char *>((reinterpret_cast<std::uintptr_t>(s) + 256) &
                                                   ~std::uintptr_t{63});
    const char *end = s + n;
    for (; end - p >= 256; p += 256) {
      // A byte equal to c is 0 after the exclusive or; the least of the
      // four blocks has a 0 where any of them has.
      __m512i x =
          _mm512_min_epu8(_mm512_min_epu8(_mm512_xor_si512(_mm512_load_si512(p), needle),
                                          _mm512_xor_si512(_mm512_load_si512(p + 64), needle)),
                          _mm512_min_epu8(_mm512_xor_si512(_mm512_load_si512(p + 128), needle),
                                          _mm512_xor_si512(_mm512_load_si512(p + 192), needle)));
      if (_mm512_testn_epi8_mask(x, x)) {
        a = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p), needle);
        b = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 64), needle);
        c2 = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 128), needle);
        d = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 192), needle);
        i = static_cast<unsigned int>(p - s);
        return first4(a, b, c2, d, i, i + 64, i + 128, i + 192);
      }
    }
    i = static_cast<unsigned int>(p - s);
  } else if (n > 64) {
    __mmask64 a = eq(0), b = eq(n - 64);
    if (a) return first(a);
    return b ? n - 64 + first(b) : n;
  }
  for (; i + 64 < n; i += 64)
    if ((m = eq(i))) return i + first(m);
  __mmask64 k = first_bytes(n - i);
  m = _mm512_mask_cmpeq_epi8_mask(k, _mm512_maskz_loadu_epi8(k, s + i), needle);
  return m ? i + first(m) : n;
}

// As diff_avx512, on bytes folded to small letters: masked loads up to 64
// bytes, then blocks of 64, the last one overlapping the one before.
VELMO_AVX512 int case_diff_avx512(const char *s, unsigned int n, const char *t) {
  if (n <= 32) {
    __mmask32 k = static_cast<__mmask32>(first_bytes(n));
    __m256i x = fold(_mm256_maskz_loadu_epi8(k, s)), y = fold(_mm256_maskz_loadu_epi8(k, t));
    std::uint32_t m = _mm256_cmpneq_epu8_mask(x, y);
    return m ? byte_difference(x, y, first(m)) : 0;
  }
  // The difference of the first unlike bytes, or 0: folded bytes that
  // differ never give 0.
  auto block = [&](__m512i x, __m512i y) VELMO_AVX512 {
    x = fold(x);
    y = fold(y);
    std::uint64_t m = _mm512_cmpneq_epu8_mask(x, y);
    return m ? byte_difference(x, y, first(m)) : 0;
  };
  if (n <= 64) {
    __mmask64 k = first_bytes(n);
    return block(_mm512_maskz_loadu_epi8(k, s), _mm512_maskz_loadu_epi8(k, t));
  }
  for (unsigned int i = 0; i + 64 < n; i += 64)
    if (int d = block(_mm512_loadu_si512(s + i), _mm512_loadu_si512(t + i))) return d;
  return block(_mm512_loadu_si512(s + n - 64), _mm512_loadu_si512(t + n - 64));
}

} // namespace velmo::simd

#endif

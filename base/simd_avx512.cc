// The byte routines for processors with AVX-512, chosen at load time by
// byte_diff, byte_chr and case_diffb. Built with GCC, this file keeps off
// the vector registers 0 to 15 (see CMakeLists.txt and simd_impl.h).
#include "base/case_impl.h"
#include "base/simd_impl.h"

#if defined(__x86_64__)

#include <cstdint>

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

// The bytes of x and y that differ other than by letter case: they agree
// when equal, or when they differ only in the 0x20 bit and x is a letter.
VELMO_AVX512 inline __mmask64 unlike(__m512i x, __m512i y) {
  __m512i d = _mm512_xor_si512(x, y);
  __mmask64 letter = _mm512_cmplt_epu8_mask(
      _mm512_sub_epi8(_mm512_or_si512(x, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a')),
      _mm512_set1_epi8(26));
  __mmask64 case_only = _mm512_mask_cmpeq_epi8_mask(letter, d, _mm512_set1_epi8(0x20));
  return _kandn_mask64(case_only, _mm512_test_epi8_mask(d, d));
}

VELMO_AVX512 inline __mmask32 unlike(__m256i x, __m256i y) {
  __m256i d = _mm256_xor_si256(x, y);
  __mmask32 letter = _mm256_cmplt_epu8_mask(
      _mm256_sub_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a')),
      _mm256_set1_epi8(26));
  __mmask32 case_only = _mm256_mask_cmpeq_epi8_mask(letter, d, _mm256_set1_epi8(0x20));
  return _kandn_mask32(case_only, _mm256_test_epi8_mask(d, d));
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
      a = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p), needle);
      b = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 64), needle);
      c2 = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 128), needle);
      d = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + 192), needle);
      if (!_kortestz_mask64_u8(_kor_mask64(a, b), _kor_mask64(c2, d))) {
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

// As diff_avx512, with bytes that differ only by letter case taken as
// equal: masked loads up to 64 bytes, then blocks of 64, the last one
// overlapping the one before.
VELMO_AVX512 int case_diff_avx512(const char *s, unsigned int n, const char *t) {
  auto at = [&](unsigned int i) {
    return static_cast<int>(casefold::lower(static_cast<unsigned char>(s[i]))) -
           static_cast<int>(casefold::lower(static_cast<unsigned char>(t[i])));
  };
  std::uint64_t m;
  if (n <= 32) {
    __mmask32 k = static_cast<__mmask32>(first_bytes(n));
    m = unlike(_mm256_maskz_loadu_epi8(k, s), _mm256_maskz_loadu_epi8(k, t));
    return m ? at(first(m)) : 0;
  }
  if (n <= 64) {
    __mmask64 k = first_bytes(n);
    m = unlike(_mm512_maskz_loadu_epi8(k, s), _mm512_maskz_loadu_epi8(k, t));
    return m ? at(first(m)) : 0;
  }
  auto ne = [&](unsigned int i) VELMO_AVX512 {
    return static_cast<std::uint64_t>(unlike(_mm512_loadu_si512(s + i), _mm512_loadu_si512(t + i)));
  };
  unsigned int i = 0;
  for (; i + 64 < n; i += 64)
    if ((m = ne(i))) return at(i + first(m));
  return (m = ne(n - 64)) ? at(n - 64 + first(m)) : 0;
}

} // namespace velmo::simd

#endif

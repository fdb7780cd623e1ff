#include "base/byte.h"
#include "base/simd_impl.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// A processor with AVX-512 searches with velmo::simd::chr_avx512, ahead of
// the C library's memchr at every length measured. Without it, memchr is
// tuned for each processor and was ahead of hand-written vector searches
// from 40 bytes to 64 KiB on machines with AVX2. Below that the call itself
// is much of the cost, so up to 32 bytes are searched here with two 16-byte
// loads. Those loads may reach past the area, but only where they stay
// inside the page of the area's first byte, which cannot fault; the bytes
// past the area are masked off. The address sanitizer would see such a load
// as a read past the area, so it is not told about this function's loads.
namespace {

__attribute__((noinline, no_sanitize("address"))) unsigned int chr_plain(const char *s,
                                                                         unsigned int n, int c) {
  if (n == 0) return 0;
#if defined(__x86_64__)
  if (n <= 32 && (reinterpret_cast<std::uintptr_t>(s) & 4095) <= 4096 - 32) {
    // Plain loads written here, not intrinsics, which an unoptimized build
    // would leave as calls the sanitizer watches.
    // A packed record is the unaligned load both compilers honour; clang
    // takes an aligned(1) alias of a vector type as fully aligned.
    using vec = char __attribute__((vector_size(16)));
    struct __attribute__((packed, may_alias)) block {
      vec v;
    };
    __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    __m128i low = reinterpret_cast<__m128i>(reinterpret_cast<const block *>(s)->v);
    __m128i high = reinterpret_cast<__m128i>(reinterpret_cast<const block *>(s + 16)->v);
    std::uint32_t m = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, needle))) |
                      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, needle)))
                          << 16;
    if (n < 32) m &= (std::uint32_t{1} << n) - 1;
    return m ? static_cast<unsigned int>(__builtin_ctz(m)) : n;
  }
#endif
  const void *hit = std::memchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}

} // namespace

unsigned int byte_chr(const char *s, unsigned int n, int c) {
#if defined(__x86_64__)
  if (__builtin_expect(velmo::simd::avx512(), 1)) return velmo::simd::chr_avx512(s, n, c);
#endif
  return chr_plain(s, n, c);
}

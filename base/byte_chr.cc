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
// is much of the cost, so up to 32 bytes are searched here in aligned
// blocks of 16, starting with the block that holds the area's first byte.
// Every block loaded holds at least one byte of the area, so none crosses
// into a page the area does not reach and none can fault; the bytes of a
// block outside the area are masked off. Checkers that know this rule
// (Valgrind's for partial loads) accept such loads; the address sanitizer
// would not, so it is not told about this function's loads, and a build
// under it searches with memchr alone, which it watches.
namespace {

__attribute__((noinline, no_sanitize("address"))) unsigned int chr_plain(const char *s,
                                                                         unsigned int n, int c) {
  if (n == 0) return 0;
#if defined(__x86_64__)
  if (!velmo::simd::sanitized && n <= 32) {
    // Plain aligned loads written here, not intrinsics or a helper, which
    // an unoptimized build would leave as calls the sanitizer watches.
    unsigned int skip = static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(s) & 15);
    const __m128i *block = reinterpret_cast<const __m128i *>(s - skip);
    unsigned int end = skip + n; // past the area, counted from the first block
    __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    std::uint64_t m =
        static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(block[0], needle)));
    if (end > 16)
      m |= std::uint64_t{static_cast<unsigned int>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(block[1], needle)))}
           << 16;
    if (end > 32)
      m |= std::uint64_t{static_cast<unsigned int>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(block[2], needle)))}
           << 32;
    m = (m >> skip) & ((std::uint64_t{1} << n) - 1);
    return m ? static_cast<unsigned int>(__builtin_ctzll(m)) : n;
  }
#endif
  const void *hit = std::memchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}

} // namespace

unsigned int byte_chr(const char *s, unsigned int n, int c) {
#if defined(__x86_64__)
  if (!velmo::simd::sanitized && __builtin_expect(velmo::simd::avx512(), 1))
    return velmo::simd::chr_avx512(s, n, c);
#endif
  return chr_plain(s, n, c);
}

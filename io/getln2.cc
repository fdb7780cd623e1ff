#include "io/getln.h"
#include "base/simd_impl.h"
#include "io/stream_impl.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace st = velmo::stream;

namespace {

#if defined(__x86_64__)
// Whole blocks of 32 bytes up to n: the index of the first sep, or where
// the blocks end.
__attribute__((target("avx2"))) unsigned int blocks(const char *x, unsigned int n, int sep) {
  const __m256i s = _mm256_set1_epi8(static_cast<char>(sep));
  unsigned int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
    if (unsigned int m = static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, s))))
      return i + static_cast<unsigned int>(__builtin_ctz(m));
  }
  return i;
}
#endif

// The index of the first sep among n bytes, or n. With AVX-512, the search
// of byte_chr, called directly: it looks at the first 256 bytes at once and
// finds a line's end there without a branch on where it lies. With AVX2,
// most lines are found in the first few blocks of 32, without a call into
// the C library.
unsigned int find(const char *x, unsigned int n, int sep) {
  unsigned int i = 0;
#if defined(__x86_64__)
  if (velmo::simd::avx512()) return velmo::simd::chr_avx512(x, n, sep);
  if (__builtin_cpu_supports("avx2")) {
    i = blocks(x, n, sep);
    if (i + 32 <= n || i == n) return i;
  }
#endif
  const void *end = std::memchr(x + i, sep & 255, n - i);
  return end ? static_cast<unsigned int>(static_cast<const char *>(end) - x) : n;
}

} // namespace

int getln2(substdio *ss, stralloc *sa, char **piece, unsigned int *len, int sep) {
  // A string that has an area is always ready for 0 bytes: spare the call.
  if (!sa->data && !stralloc_ready(sa, 0)) return -1;
  sa->length = 0;
  for (;;) {
    int n = st::feed(ss);
    if (n < 0) return -1;
    if (n == 0) {
      *len = 0;
      return 0;
    }
    char *x = st::peek(ss);
    unsigned int i = find(x, static_cast<unsigned int>(n), sep);
    if (i < static_cast<unsigned int>(n)) {
      *len = i + 1;
      *piece = x;
      st::seek(ss, static_cast<int>(i + 1));
      return 0;
    }
    // The line crosses a refill: keep this part and read on.
    if (!stralloc_readyplus(sa, static_cast<unsigned int>(n))) return -1;
    sa->length += static_cast<unsigned int>(st::get(ss, sa->data + sa->length, n));
  }
}

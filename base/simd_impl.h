#ifndef VELMO_BASE_SIMD_IMPL_H
#define VELMO_BASE_SIMD_IMPL_H

// Vector helpers for the byte routines on x86-64. SSE2 is always there;
// AVX2 is used when the processor has it, decided at run time.

#if defined(__x86_64__)
#include <immintrin.h>

namespace velmo::simd {

inline bool avx2() { return __builtin_cpu_supports("avx2"); }

// Index of the first of n bytes (16 <= n) at which `hit` yields a set bit,
// or n. `hit` maps the offset of a 16-byte block to its mask; the last
// block overlaps the one before it, so nothing past n is read.
template <typename Hit> inline unsigned int first16(unsigned int n, Hit hit) {
  unsigned int i = 0;
  for (; i + 16 <= n; i += 16)
    if (unsigned int m = hit(i)) return i + static_cast<unsigned int>(__builtin_ctz(m));
  if (i < n) {
    unsigned int j = n - 16;
    if (unsigned int m = hit(j) >> (i - j)) return i + static_cast<unsigned int>(__builtin_ctz(m));
  }
  return n;
}

} // namespace velmo::simd

#endif

#endif

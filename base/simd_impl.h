#ifndef VELMO_BASE_SIMD_IMPL_H
#define VELMO_BASE_SIMD_IMPL_H

// Vector helpers for the byte routines on x86-64. SSE2 is always there;
// AVX2 and AVX-512 are used when the processor has them, decided at run
// time.

#include <cstdint>
#include <cstring>

namespace velmo::simd {

// True in a build under the address sanitizer. The routines whose loads it
// cannot follow (whole aligned words or vectors reaching past the area,
// intrinsics it does not watch) then read byte by byte in code it watches:
// a caller's area shorter than the caller says is still reported.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

// A word of the area at p, which may lie at any address; every byte of
// it must be inside the area.
template <typename W, typename Byte> inline W load(const Byte *p) {
  static_assert(sizeof(Byte) == 1);
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

} // namespace velmo::simd

#if defined(__x86_64__)
#include <immintrin.h>

namespace velmo::simd {

inline bool avx2() { return __builtin_cpu_supports("avx2"); }

// AVX-512 (BW and VL, with BMI2 for the mask arithmetic; every processor
// with AVX-512 BW has it): 64-byte vectors and byte masks. A masked load
// touches only the bytes its mask selects, so a short area is read whole
// in one load that never reaches past its end. The routines test for it at
// each call, a load and a compare: choosing once at load time through an
// indirect function was slower, its indirect jump costing more. A build
// with VELMO_SIMD_PLAIN never chooses AVX-512: the tests use it to run the
// other versions on any processor.
inline bool avx512() {
#if defined(VELMO_SIMD_PLAIN)
  return false;
#else
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("bmi2");
#endif
}

#define VELMO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2")))

// The versions for AVX-512, in simd_avx512.cc. That file is compiled so
// that they use only the vector registers 16 to 31, which the older
// instructions cannot reach: they then leave nothing behind that would
// slow down such instructions in the caller, and need not clear the upper
// halves on return (which cost more than a short search itself).
int diff_avx512(const char *s, unsigned int n, const char *t);
unsigned int chr_avx512(const char *s, unsigned int n, int c);
int case_diff_avx512(const char *s, unsigned int n, const char *t);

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

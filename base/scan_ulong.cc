#include "base/scan.h"
#include "base/simd_impl.h"

#include <cstdint>

// Eight bytes are looked at in one load of an aligned word, starting with
// the word that holds the first byte. A word is loaded only when the byte
// looked at next lies in it, and that byte is part of the text (at worst
// its NUL), so no load crosses into a page the text does not reach and none
// can fault; bytes before the text and past the digits are not used.
// Checkers that know this rule (Valgrind's for partial loads) accept such
// loads; the address sanitizer would not, so a build under it reads byte by
// byte, where it sees every byte read.

namespace {

// A word of the text, read whatever its bytes were stored as.
typedef std::uint64_t __attribute__((may_alias)) word;

constexpr std::uint64_t ones = 0x0101010101010101u;

// The value of eight digits (as bytes 0 to 9, the first one lowest).
inline std::uint64_t eight(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  return ((v & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
          ((v >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32))) >>
         32;
}

constexpr std::uint64_t power10[9] = {1,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};

} // namespace

unsigned int scan_ulong(const char *s, unsigned long *u) {
  unsigned int pos = 0;
  unsigned long result = 0;
  if constexpr (!velmo::simd::sanitized && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ &&
                sizeof(unsigned long) == 8) {
    unsigned int skip = static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(s) & 7);
    const word *p = reinterpret_cast<const word *>(s - skip);
    for (;; ++p, skip = 0) {
      // The bytes before s go; zeros, which are no digits, come in at the top.
      std::uint64_t w = *p >> (8 * skip);
      // A byte is a digit when its high half is 3 and adding 6 keeps it so.
      // A carry out of a byte comes only from a non-digit and reaches only
      // the bytes after it, so the first non-digit is found right.
      std::uint64_t other =
          ((w & 0xf0 * ones) ^ 0x30 * ones) | (((w + 6 * ones) & 0xf0 * ones) ^ 0x30 * ones);
      unsigned int n = other ? static_cast<unsigned int>(__builtin_ctzll(other)) / 8 : 8;
      if (n) {
        // The n digits move to the top; the bytes below them count as zeros.
        std::uint64_t v = (w - 0x30 * ones) << (8 * (8 - n));
        result = result * power10[n] + eight(v);
        pos += n;
      }
      if (n < 8 - skip) break;
    }
    *u = result;
    return pos;
  }
  for (unsigned long c; (c = static_cast<unsigned char>(s[pos]) - '0') < 10; ++pos)
    result = result * 10 + c;
  *u = result;
  return pos;
}

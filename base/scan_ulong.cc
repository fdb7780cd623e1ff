#include "base/scan.h"

#include <cstdint>

// Eight bytes are looked at in one load where that load stays inside the
// page of the first: the bytes past the digits may lie outside the caller's
// area, but a load that does not cross a page boundary cannot fault, and
// only the digits are used. The address sanitizer would see such a load as
// a read past the area, so it is not told about this function's loads.

namespace {

// A packed record is the form both compilers take as an unaligned load.
struct __attribute__((packed, may_alias)) word {
  std::uint64_t v;
};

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

__attribute__((no_sanitize("address"))) unsigned int scan_ulong(const char *s, unsigned long *u) {
  unsigned int pos = 0;
  unsigned long result = 0;
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(unsigned long) == 8) {
    while ((reinterpret_cast<std::uintptr_t>(s + pos) & 4095) <= 4096 - 8) {
      std::uint64_t w = reinterpret_cast<const word *>(s + pos)->v;
      // A byte is a digit when its high half is 3 and adding 6 keeps it so.
      // A carry out of a byte comes only from a non-digit and reaches only
      // the bytes after it, so the first non-digit is found right.
      std::uint64_t other =
          ((w & 0xf0 * ones) ^ 0x30 * ones) | (((w + 6 * ones) & 0xf0 * ones) ^ 0x30 * ones);
      unsigned int n = other ? static_cast<unsigned int>(__builtin_ctzll(other)) / 8 : 8;
      if (n == 0) break;
      // The n digits move to the top; the bytes below them count as zeros.
      std::uint64_t v = (w - 0x30 * ones) << (8 * (8 - n));
      result = result * power10[n] + eight(v);
      pos += n;
      if (n < 8) {
        *u = result;
        return pos;
      }
    }
  }
  for (unsigned long c; (c = static_cast<unsigned char>(s[pos]) - '0') < 10; ++pos)
    result = result * 10 + c;
  *u = result;
  return pos;
}

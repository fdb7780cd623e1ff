/*
 * Turns an unsigned long into decimal text. The digit count comes first because it both answers a
 * null s and fixes where the backward writing starts.
 */
#include "base/fmt.h"

#include <cstring>

namespace {

// The pair for v starts at 2 * v; the 201st byte is the literal's NUL.
constexpr char pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

unsigned int digits(unsigned long u) {
  unsigned int n = 1;
  for (;;) {
    if (u < 10) return n;
    if (u < 100) return n + 1;
    if (u < 1000) return n + 2;
    if (u < 10000) return n + 3;
    // 12345 becomes 1 with n at 5, the count returned next.
    u /= 10000;
    n += 4;
  }
}

} // namespace

// Counts first, then writes backwards into the exact place, two digits a step.
unsigned int fmt_ulong(char *s, unsigned long u) {
  unsigned int len = digits(u);
  if (!s) return len;
  char *p = s + len;
  while (u >= 100) {
    unsigned long q = u / 100;
    p -= 2;
    std::memcpy(p, pairs + 2 * (u - q * 100), 2);
    u = q;
  }
  if (u >= 10) {
    p -= 2;
    std::memcpy(p, pairs + 2 * u, 2);
  } else {
    *--p = static_cast<char>('0' + u);
  }
  return len;
}

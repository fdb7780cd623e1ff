#include "base/case.h"
#include "base/case_impl.h"

using namespace velmo::casefold;

int case_diffb(const char *s, unsigned int n, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  while (n >= 16 && same(lower(load(a)), lower(load(b)))) {
    a += 16;
    b += 16;
    n -= 16;
  }
  for (; n; --n, ++a, ++b) {
    unsigned char x = lower(*a), y = lower(*b);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}

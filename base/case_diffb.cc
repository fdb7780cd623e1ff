#include "base/case.h"
#include "base/case_impl.h"

using velmo::casefold::lower;

int case_diffb(const char *s, unsigned int n, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  unsigned int i = velmo::casefold::same_prefix(a, b, n);
  for (; i < n; ++i) {
    unsigned char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}
